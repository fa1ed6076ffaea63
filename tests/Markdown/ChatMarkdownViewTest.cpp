/*
 * Runs the Markdown view and its document through parsing, layout, painting and user input, then
 * checks the resulting text, geometry, signals, clipboard and build counts. Tests of a shown view
 * build a Host, which gives the view an exact width inside a real window; pointOf turns a piece of
 * its text into a point to click, and UrlRecorder catches the addresses the view asks the desktop
 * to open. The two document tests at the end work without a widget, so they set a width themselves
 * before they read a laid-out line. The clipboard and URL handlers are shared by the whole
 * process, so a test sets them up just before it reads them.
 */
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatMarkdown.h"
#include "VorixUI/Theme/VorixTheme.h"
#include "support/Screenshot.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Contains exactly one fenced block, which the test below counts. Its JSON line is wider than the
// message, and the nested lists, task items and aligned table columns each take their own path
// through the layout.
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

// Where a piece of text is drawn in the view, for clicking it.
QPoint pointOf(const VorixChatMarkdown& view, const QString& text)
{
    // Finds the first occurrence only, so a test must pick text that does not appear earlier in
    // the message. The result is in document coordinates and is used as a view position, which
    // holds as long as the view draws its document at its own top left corner.
    const QTextDocument* doc = view.document()->textDocument();
    const QTextCursor found = doc->find(text);
    // Text that is not found gives the point (0, 0), so a click still happens there and the
    // failure shows up in the later expectations.
    if (found.isNull())
        return {};
    const QTextBlock block = found.block();
    // The cursor position is counted within the block, as the layout counts it. The added 1 moves
    // it behind the first character: text starting 9 characters into its block gives 10, so the
    // point lies at that character's far edge, inside the text and not on the border with what
    // precedes it.
    const int relative = found.selectionStart() - block.position() + 1;
    const QTextLine line = block.layout()->lineForTextPosition(relative);
    const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    // A line's y is relative to its block, so the block's origin is added; half the line height
    // puts the point in the middle of the line.
    return QPointF(origin.x() + line.cursorToX(relative), origin.y() + line.y() + line.height() / 2)
        .toPoint();
}

// QDesktopServices calls its handler by method name through the meta-object system, so the
// receiver has to be a QObject with an invokable method that takes a QUrl. The generated code for
// Q_OBJECT comes in with the .moc include at the end.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Shows one view in a window of its own. The view is created without a parent and passes to the
// window through the layout, so it lives exactly as long as the Host and must not be deleted by a
// test.
struct Host
{
    QWidget window;
    VorixChatMarkdown* view;
    Host(const QString& source, int width)
    {
        // The window fills itself with the theme's colour, so grabs and screenshots show the view
        // on that background instead of the platform's default.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, VorixTheme::color(VorixTheme::ColorRole::centerBg));
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        view = new VorixChatMarkdown(source, QStringLiteral("m1"), VorixColorScheme::dark);
        layout->addWidget(view);
        layout->addStretch();
        // The margins take 20 pixels on each side, so 40 are added both ways: for a width of 640
        // the window is 680 wide and the view gets its 640, with the height it asks for at that
        // width.
        window.resize(width + 40, view->heightForWidth(width) + 40);
        window.show();
        // Applies the layout at once instead of at the next event, so the view has its final
        // geometry when the constructor returns and a test can read its height or click in it.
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

// Sets no expectation on the formulas: the result is the screenshot, to be judged by eye. The last
// line holds a command that is meant to stay as source.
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

$$\overrightarrow{AB} + \overrightarrow{v}, \quad \begin{array}{cc|c} 1 & 0 & a \\ 0 & 1 & b \end{array}, \quad T_{\mu\nu} = T^{\mu\nu}, \quad V_i, P_k, x_i$$

Fallback for what is not known: $\unknowncommand{x}$ stays as source.)md");
    Host host(page, 640);
    VorixTest::saveScreenshot(&host.window, QStringLiteral("markdown-formulas"));
}

// The commands that close or fill most answers in physics, statistics, calculus, linear algebra,
// chemistry and sets: every formula is typeset, none shows its source.
TEST(VorixChatMarkdown, TypesetsTheCommandsOfRealAnswers)
{
    const QString page = QStringLiteral(
        R"md(So $\boxed{x = 4}$, with $a \equiv b \pmod{n}$, $a \bmod b$, $p \nmid q$, $a \lt b \gt c$, $x \leqslant y \geqslant z$ and ${n \choose k} = {n! \over k!\,(n-k)!}$ in the line.

$$\boxed{E = mc^2} \qquad \underbrace{a + \cdots + a}_{n\ \text{times}} = \overbrace{n \cdot a}^{\text{product}}$$

$$a \overset{!}{=} b \qquad f \underset{n \to \infty}{\longrightarrow} g \qquad A \xrightarrow{f} B \xleftarrow[g]{h} C \qquad P \Longleftrightarrow Q$$

$$\ce{2H2 + O2 -> 2H2O} \qquad \ce{SO4^2- + Ba^{2+} -> BaSO4 v} \qquad \ce{CuSO4.5H2O}$$

$$\sum_{\substack{0 < i < m \\ 0 < j < n}} P(i, j) = 1 \tag{1}$$

$$\color{red} F = ma \quad \textcolor{blue}{\nabla \cdot E} = \frac{\rho}{\varepsilon_0} \quad a \phantom{xyz} b$$

$$|x| = \begin{rcases} x & x \ge 0 \\ -x & x < 0 \end{rcases} \qquad \begin{array}{c|cc} \hline x & 0 & 1 \\ \hline f(x) & 1 & e \\ \hline \end{array}$$)md");
    Host host(page, 640);
    // Each formula of the page has a backslash in its source, while a typeset one is a single
    // object character in the text. One backslash left over therefore means that some formula fell
    // back to its source.
    EXPECT_FALSE(host.view->document()->textDocument()->toPlainText().contains(QLatin1Char('\\')));
    // Seven inline formulas in the first paragraph and six display formulas below it make 13. The
    // count also catches a formula that vanished, which the check for backslashes would pass.
    EXPECT_EQ(host.view->document()->textDocument()->toPlainText().count(
                  QChar::ObjectReplacementCharacter),
        13);
    VorixTest::saveScreenshot(&host.window, QStringLiteral("markdown-formula-commands"));
}

TEST(VorixChatMarkdown, OpensOnlyWebAndMailLinks)
{
    Host host(QStringLiteral("[safe](https://example.com/x) and [local](file:///etc/passwd) "
                             "and [mail](mailto:a@example.com?subject=a#&attach=/etc/passwd)"),
        500);
    UrlRecorder recorder;
    // The file scheme gets a handler too, so that an opened local link would be recorded and fail
    // the comparison below rather than reach the desktop.
    for (const char* scheme : { "https", "file", "mailto" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    QSignalSpy spy(host.view, &VorixChatMarkdown::linkActivated);
    for (const char* text : { "safe", "local", "mail" })
        QTest::mouseClick(
            host.view, Qt::LeftButton, {}, pointOf(*host.view, QString::fromLatin1(text)));
    // The handlers are removed before the ASSERT, since a failing ASSERT returns from the test at
    // once and would skip any clean-up after it.
    for (const char* scheme : { "https", "file", "mailto" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // A link of another scheme is plain text: clicking it activates nothing.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    EXPECT_TRUE(spy.at(1).at(1).toBool());
    const QPointF local = pointOf(*host.view, QStringLiteral("local"));
    EXPECT_EQ(host.view->document()->hitTest(local).kind, ChatMarkdownDocument::Hit::Kind::Text);
    // The mail address is opened without its fragment: everything from the "#" on is gone, and
    // with it the attach part that follows.
    EXPECT_EQ(recorder.opened,
        (QList<QUrl> { QUrl(QStringLiteral("https://example.com/x")),
            QUrl(QStringLiteral("mailto:a@example.com?subject=a")) }));
}

// Reply text and link labels read in the order they are stored: no direction control reorders
// them ("fdp.exe" never reads "exe.pdf") and nothing invisible hides in them; they paint as the
// same text without the controls.
TEST(VorixChatMarkdown, ReplyTextAndLinkLabelsReadInTheOrderTheyAreStored)
{
    const QString plain = QStringLiteral("Open [Invoice fdp.exe](https://example.com/x): it is "
                                         "**helper-txt.exe**, not a pdf.");
    // The controls stand inside a link label, inside bold text and in plain text, so each of these
    // kinds of span is covered. A zero-width space follows the bold text.
    const QString stored
        = QStringLiteral("Open [Invoice \u202Efdp.exe](https://example.com/x): it "
                         "is **helper-\u202Btxt.exe\u202C**\u200B, not a \u2067pdf\u2069.");
    Host plainHost(plain, 500);
    Host storedHost(stored, 500);
    EXPECT_EQ(storedHost.view->document()->plainText(), plainHost.view->document()->plainText());
    EXPECT_EQ(storedHost.view->document()->plainText(),
        QStringLiteral("Open Invoice fdp.exe: it is helper-txt.exe, not a pdf."));
    // Both windows have the same width and the height their view asks for, so the images can be
    // compared whole: any pixel a control changes makes them differ.
    EXPECT_EQ(storedHost.window.grab().toImage(), plainHost.window.grab().toImage());
    // The label still opens its link.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QTest::mouseClick(
        storedHost.view, Qt::LeftButton, {}, pointOf(*storedHost.view, QStringLiteral("fdp.exe")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(recorder.opened, QList<QUrl> { QUrl(QStringLiteral("https://example.com/x")) });
}

TEST(VorixChatMarkdown, CopiesCodeAndSelectionWithTheirSources)
{
    Host host(
        QStringLiteral("Text $x^2$ and **more**\n\n```sh\necho <a> & b\n```\n\n- item\n1. one"),
        500);
    const ChatMarkdownDocument* doc = host.view->document();
    ASSERT_EQ(doc->codeBlockCount(), 1);
    EXPECT_EQ(doc->codeBlockLanguage(0), QStringLiteral("sh"));

    QSignalSpy copied(host.view, &VorixChatMarkdown::codeCopied);
    QTest::mouseClick(host.view, Qt::LeftButton, {}, doc->copyButtonRect(0).center().toPoint());
    ASSERT_EQ(copied.count(), 1);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The text is the bare code, without the fence or a final line break. The HTML form carries
    // the same code with its special characters escaped.
    EXPECT_EQ(data->text(), QStringLiteral("echo <a> & b"));
    EXPECT_EQ(data->html(), QStringLiteral("<pre><code>echo &lt;a&gt; &amp; b</code></pre>"));

    host.view->setFocus();
    QTest::keyClick(host.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(host.view, Qt::Key_C, Qt::ControlModifier);
    // Formulas and list markers come back as source, while bold marks and the code fence are
    // dropped. Blocks are joined by one line break, whatever blank lines the source had.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("Text $x^2$ and more\necho <a> & b\n- item\n1. one"));

    // A drag over part of the text selects just that part.
    const QPoint from = pointOf(*host.view, QStringLiteral("Tex")) - QPoint(20, 0);
    // The start lies 20 pixels left of the edge behind "T", thus before the line's first
    // character; this point lies behind the "a" of "and". The selection therefore runs from the
    // start of the text through that "a", and the formula within it copies as its source.
    const QPoint to = pointOf(*host.view, QStringLiteral("and"));
    QTest::mousePress(host.view, Qt::LeftButton, {}, from);
    QTest::mouseMove(host.view, to);
    QTest::mouseRelease(host.view, Qt::LeftButton, {}, to);
    EXPECT_EQ(host.view->selectedText(), QStringLiteral("Text $x^2$ a"));
}

TEST(VorixChatMarkdown, LongCodeLinesScrollSideways)
{
    const QString longLine = QStringLiteral("x").repeated(400);
    Host host(QStringLiteral("```\n") + longLine + QStringLiteral("\n```"), 400);
    const ChatMarkdownDocument* doc = host.view->document();
    const QRectF code = doc->codeBlockRect(0);
    EXPECT_LE(code.width(), 400);
    const QPointF inside = code.center();
    // Sends one wheel step and returns whether it was accepted, which is how the view tells that
    // it used the movement. The scroll position carries over from call to call, so the order of
    // the steps below matters.
    const auto wheel = [&](QPoint pixels) {
        QWheelEvent event(inside, host.view->mapToGlobal(inside), pixels, pixels, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(host.view, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(wheel(QPoint(0, -40))); // vertical movement goes on to the transcript
    EXPECT_EQ(doc->codeBlockScroll(0), 0);
    // A negative horizontal delta moves towards the end of the line, one pixel per pixel: -60
    // gives a scroll of 60. The huge step after it stops at the end instead of running past it.
    EXPECT_TRUE(wheel(QPoint(-60, 0)));
    EXPECT_EQ(doc->codeBlockScroll(0), 60);
    EXPECT_TRUE(wheel(QPoint(-100000, 0)));
    const qreal end = doc->codeBlockScroll(0);
    EXPECT_GT(end, 60);
    EXPECT_FALSE(wheel(QPoint(-10, 0))); // already at the end
    EXPECT_EQ(doc->codeBlockScroll(0), end);
    // The text does not wrap: the block keeps one line of code.
    EXPECT_LT(code.height(), 100);
}

TEST(VorixChatMarkdown, RebuildsOnlyForNewInputsAndAtMostOncePerFrame)
{
    VorixChatMarkdown view(QStringLiteral("one"), QStringLiteral("id"), VorixColorScheme::dark);
    EXPECT_EQ(view.buildCount(), 1);
    view.setContent(QStringLiteral("one"), QStringLiteral("id"), VorixColorScheme::dark);
    EXPECT_EQ(view.buildCount(), 1);
    // The first change after a quiet time is built at once, inside the call. It also starts the
    // frame that the next two changes have to wait for.
    view.setContent(QStringLiteral("one two"), QStringLiteral("id"), VorixColorScheme::dark);
    EXPECT_EQ(view.buildCount(), 2);
    // Changes within the same frame wait for its end and are built once, with the last text.
    view.setContent(QStringLiteral("one two three"), QStringLiteral("id"), VorixColorScheme::dark);
    view.setContent(
        QStringLiteral("one two three four"), QStringLiteral("id"), VorixColorScheme::light);
    EXPECT_EQ(view.buildCount(), 2);
    QTRY_COMPARE(view.buildCount(), 3);
    EXPECT_EQ(view.document()->plainText(), QStringLiteral("one two three four"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("one two three four"));
    // Leaves time for a late second build to show itself: the two held changes must end in one
    // build, not one each.
    QTest::qWait(40);
    EXPECT_EQ(view.buildCount(), 3);
    // A wider view needs fewer lines.
    VorixChatMarkdown prose(QStringLiteral("word ").repeated(200));
    EXPECT_GT(prose.heightForWidth(200), prose.heightForWidth(600));
}

// Formulas that look alike share one character format, so two side by side stand in one text
// fragment: each is still found by its place, sized on its own and copied with its source.
TEST(ChatMarkdownDocument, FormulasSideBySideAreEachSizedAndCopied)
{
    const auto style = VorixChatStructuredTextStyle::init();
    // Gives the natural width of the first line, which is that of its content and not of the 600
    // pixels on offer.
    const auto lineWidth = [&](const char* markdown) {
        ChatMarkdownDocument document(VorixMarkdown::parse(QString::fromUtf8(markdown)), style);
        document.setWidth(600);
        const QTextBlock block = document.textDocument()->begin();
        return block.layout()->lineAt(0).naturalTextWidth();
    };
    // Written directly together, the dollar signs would meet as "$$", the mark of a display
    // formula. The emphasis keeps them apart in the source and adds no character to the text.
    ChatMarkdownDocument both(VorixMarkdown::parse(QStringLiteral("$a^2$*$b_1$*")), style);
    both.setWidth(600);
    const QTextBlock block = both.textDocument()->begin();
    ASSERT_EQ(block.length(), 3); // two object characters and the block's end
    // Makes sure the case under test exists: with different formats the formulas would stand in
    // two fragments of length 1.
    EXPECT_EQ(block.begin().fragment().length(), 2);
    EXPECT_EQ(both.plainText(), QStringLiteral("$a^2$$b_1$"));
    // With a width of zero here, the sum below would also hold if the second formula were left
    // out.
    EXPECT_GT(lineWidth("$b_1$"), 0);
    EXPECT_DOUBLE_EQ(lineWidth("$a^2$*$b_1$*"), lineWidth("$a^2$") + lineWidth("$b_1$"));
}

// A formula the typesetter cannot set shows its source, and copies as a typeset one does:
// between its dollar signs, also two of them side by side, and only the part selected.
TEST(ChatMarkdownDocument, FormulasLeftToTheirSourceCopyWithTheirDollarSigns)
{
    const auto style = VorixChatStructuredTextStyle::init();
    ChatMarkdownDocument document(
        VorixMarkdown::parse(QStringLiteral("Sum $\\nosuch{x}$ and $x^2$.\n\n"
                                            "$\\nosuch{a}$*$\\nosuch{b}$*\n\n"
                                            "$$\\nosuch{y}$$\n")),
        style);
    document.setWidth(600);
    EXPECT_EQ(document.plainText(),
        QStringLiteral("Sum $\\nosuch{x}$ and $x^2$.\n$\\nosuch{a}$$\\nosuch{b}$\n"
                       "$$\\nosuch{y}$$"));
    // The source is on screen without its dollar signs; a part of it copies as that part.
    const QString shown = document.textDocument()->toPlainText();
    EXPECT_FALSE(shown.contains(QLatin1Char('$')));
    const int start = int(shown.indexOf(QStringLiteral("\\nosuch{x}")));
    ASSERT_GE(start, 0);
    // The range takes in its start and leaves out its end. The source has 10 characters, of which
    // "\nosuch" is 7: a range from the first one gets the opening dollar sign, a range up to the
    // tenth gets the closing one, and a range that touches neither end gets none.
    EXPECT_EQ(document.plainText(start, start + 7), QStringLiteral("$\\nosuch"));
    EXPECT_EQ(document.plainText(start + 1, start + 10), QStringLiteral("nosuch{x}$"));
    EXPECT_EQ(document.plainText(start + 1, start + 7), QStringLiteral("nosuch"));
}

#include "ChatMarkdownViewTest.moc"
