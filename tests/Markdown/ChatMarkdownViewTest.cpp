#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatMarkdown.h"
#include "VorixUI/Theme/VorixTheme.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const char* everyBlockKind = R"md(# Release notes

A paragraph with **bold**, *italic*, ~~struck~~ text, `inline code`, a [link](https://example.com)
and a formula $E = mc^2$ in the line.

## Lists

- first item
- second item with a longer text that wraps onto a second line when the message is narrow
  - nested circle
    - nested square
1. one
2. two
10. ten

- [x] done task
- [ ] open task

### A quote

> Quoted text is dimmer, with a bar along its edge.
>
> - even a list
> - inside it

```json
{"name": "vorix", "version": 1, "a very long line that runs past the edge of the message": true}
```

| Name | Value | Note |
|------|:-----:|-----:|
| alpha | 1 | first |
| beta | 2 | second |
| gamma | 3 | third |
| delta | 4 | fourth |

---

$$\int_0^1 x^2\,dx = \frac{1}{3}$$

Last line.)md";

struct Host
{
    QWidget window;
    VorixChatMarkdown* view;
    Host(const QString& source, int width)
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, VorixTheme::color(VorixTheme::ColorRole::centerBg));
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        view = new VorixChatMarkdown(source, QStringLiteral("m1"), VorixColorScheme::dark);
        layout->addWidget(view);
        layout->addStretch();
        window.resize(width + 40, view->heightForWidth(width) + 40);
        window.show();
        layout->activate();
    }
};

} // namespace

TEST(VorixChatMarkdown, RendersEveryBlockKind)
{
    Host host(QString::fromUtf8(everyBlockKind), 640);
    EXPECT_GT(host.view->height(), 600);
    EXPECT_EQ(host.view->document()->codeBlockCount(), 1);
    VorixTest::saveScreenshot(&host.window, QStringLiteral("markdown-every-block-kind"));
}

TEST(VorixChatMarkdown, TypesetsAPageOfFormulas)
{
    const QString page = QStringLiteral(
        R"md(Inline: the energy $E = mc^2$, a fraction $\frac{a+b}{c}$, a root $\sqrt{x^2+1}$ and $\alpha_i^2 + \beta_{ij}$ sit on the line.

$$x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a}$$

$$\sum_{n=1}^{\infty} \frac{1}{n^2} = \frac{\pi^2}{6} \qquad \int_0^1 x^2\,dx = \frac{1}{3}$$

$$\lim_{x \to 0} \frac{\sin x}{x} = 1, \quad \prod_{k=1}^{n} k = n!$$

$$\left( \frac{a}{b} \right)^2 \le \left[ \sum_i |x_i| \right] \quad \left\{ \frac{\partial f}{\partial x} \right\}$$

$$\hat{x}, \bar{y}, \vec{v}, \tilde{n}, \dot{a}, \overline{AB}, \sqrt[3]{8} = 2, \mathbb{R}^n, \mathcal{L}, \mathbf{F} = m\mathbf{a}$$

$$A = \begin{pmatrix} 1 & 2 & 3 \\ 4 & 5 & 6 \end{pmatrix}, \quad |x| = \begin{cases} x & \text{if } x \ge 0 \\ -x & \text{otherwise} \end{cases}$$

$$\nabla \cdot \mathbf{E} = \frac{\rho}{\varepsilon_0}, \quad e^{i\pi} + 1 = 0, \quad f'(x) \approx \frac{f(x+h) - f(x)}{h}$$

$$\binom{n}{k} = \frac{n!}{k!\,(n-k)!} \quad \forall \epsilon > 0\ \exists \delta > 0$$

Fallback for what is not known: $\unknowncommand{x}$ stays as source.)md");
    Host host(page, 640);
    VorixTest::saveScreenshot(&host.window, QStringLiteral("markdown-formulas"));
}
