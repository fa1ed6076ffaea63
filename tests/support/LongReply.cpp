/*
 * Builds a Markdown text from fixed templates by appending whole numbered sections after a table
 * until the UTF-8 size reaches the requested one. Nothing in it is random, so the same size gives
 * the same text on each run.
 */
#include "LongReply.h"

QString VorixTest::longMarkdownReply(int bytes)
{
    const QString prose = QStringLiteral(
        "## Step %1\n\n"
        "The **solver** keeps a *running* estimate $\\hat{x}_k = x_{k-1} + \\alpha_k g_k$ and "
        "stops once `norm(g) < 1e-6`; see [the notes](https://example.com/notes) for details. "
        "Each step halves the error until the tolerance is met, which takes about "
        "$\\log_2(1/\\epsilon)$ steps in the worst case.\n\n"
        "- compute the gradient $g_k = \\nabla f(x_k)$\n"
        "- choose the step $\\alpha_k \\in (0, 1]$\n"
        "  - by a line search\n"
        "- update and repeat\n\n");
    const QString code = QStringLiteral(
        "```python\n"
        "def step(x, g, alpha):\n"
        "    return [xi - alpha * gi for xi, gi in zip(x, g)]  # one update of every coordinate\n"
        "```\n\n");
    const QString display = QStringLiteral("$$\\sum_{k=1}^{n} \\alpha_k = \\infty, \\qquad "
                                           "\\sum_{k=1}^{n} \\alpha_k^2 < \\infty$$\n\n");
    QString text = QStringLiteral(
        "| iteration | loss | step |\n|---:|---:|---:|\n| 1 | 0.913 | 0.5 |\n| 2 | 0.402 | 0.25 |\n"
        "| 3 | 0.118 | 0.125 |\n\n");
    // Its size in UTF-8 is counted as it grows: converting the whole text at each step would
    // take minutes for a reply of megabytes.
    qsizetype size = text.toUtf8().size();
    const auto add = [&text, &size](const QString& part) {
        text += part;
        size += part.toUtf8().size();
    };
    // The size is checked only before a section, so the text ends on a complete one and can run
    // past `bytes`; when the table alone is large enough, or `bytes` is zero or negative, only the
    // table is returned.
    for (int i = 1; size < bytes; ++i) {
        add(prose.arg(i));
        if (i % 3 == 0)
            add(code);
        // Section 12 gets both blocks, the code first, then the formula.
        if (i % 4 == 0)
            add(display);
    }
    return text;
}
