#include "Core/Markdown/MarkdownParser.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"

#include "support/LaidOutLines.h"
#include "support/RandomMarkdown.h"
#include "support/TextPrinters.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

// A reply streams in as ever longer prefixes of its text. The document kept for it is updated
// from its first changed top-level block only; after every delta it must be what a fresh build
// of the same prefix gives, whatever the cut: a block just completed, a new one just started, a
// list or table just grown, a fence or formula half open.

namespace {

// Realistic answers, each ending in a different kind of block, so that cuts land on every
// boundary: heading to paragraph, paragraph to list, list gaining items, fence to text, table
// gaining rows, quote to paragraph, display formula between paragraphs.
const char* const answers[] = {
    R"md(Hello

World)md",

    R"md(# Quarterly summary

Revenue grew in every region. EMEA is **2.1%** above plan, see [the report](https://example.com/q3).

## Next steps

- Check the forecast
- Ask finance for the *final* numbers
- Book the review

Thanks!)md",

    R"md(To install it, run:

```sh
sudo apt-get install vorix
vorix --version
```

Then open the settings.

```
plain fence
```
Done.)md",

    R"md(| Region | Growth | Note |
|--------|:------:|-----:|
| EMEA | 2.1% | above plan |
| APAC | 1.4% | on plan |
| Americas | 0.9% | below plan |

The table above is from the latest run.

1. First
2. Second
   - nested bullet
   - another one
3. Third

- [x] done task
- [ ] open task)md",

    R"md(> A quoted line with `inline code`.
>
> - a list in the quote
> - and a second item

After the quote comes a formula $E = mc^2$ in the line, two side by side $a$*$b$*, and one on its own:

$$\int_0^1 x^2\,dx = \frac{1}{3}$$

Text after it, with a line  
break and a rule below.

---

### Last heading
Setext heading
==============
Final paragraph with a bare link https://example.org and mail a@example.com.)md",

    R"md(## Launch 🚀 recap

It went well 👍🏽, the team 👨‍👩‍👧 says thanks 😀😀😀.

- 🇩🇪 Berlin and 🇫🇷 Paris, keys 1️⃣2️⃣
- ~~old plan ❌~~ **new plan ✅**, see [the notes 📄](https://example.com/notes)

| Team | Mood |
|------|------|
| A | 😀🎉 |

中文 😀 and ❤️ 🏳️‍🌈)md",
};

// The text and formats of every block and fragment, and the shape of every table, as lines that
// can be compared and printed.
QStringList structure(const ChatMarkdownDocument& document)
{
    QStringList out;
    // Formats as their properties, less the document's internal numbering of tables.
    const auto props = [](const QTextFormat& format) {
        auto properties = format.properties();
        properties.remove(QTextFormat::ObjectIndex);
        QString text;
        QDebug(&text).nospace() << properties;
        return text;
    };
    const QTextDocument* doc = document.textDocument();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        out << QStringLiteral("block %1 %2 %3")
                   .arg(block.text(), props(block.blockFormat()), props(block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out << QStringLiteral("  run %1 %2")
                       .arg(it.fragment().text(), props(it.fragment().charFormat()));
    }
    std::vector<QTextFrame*> frames { doc->rootFrame() };
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        const auto* table = qobject_cast<QTextTable*>(frame);
        out << QStringLiteral("frame %1-%2 %3x%4 %5")
                   .arg(frame->firstPosition())
                   .arg(frame->lastPosition())
                   .arg(table ? table->rows() : 0)
                   .arg(table ? table->columns() : 0)
                   .arg(props(frame->frameFormat()));
        for (QTextFrame* child : frame->childFrames())
            frames.push_back(child);
    }
    out << QStringLiteral("plain %1").arg(document.plainText());
    for (int i = 0; i < document.codeBlockCount(); ++i)
        out << QStringLiteral("code %1 %2")
                   .arg(document.codeBlockLanguage(i), document.codeBlockText(i));
    return out;
}

QImage render(const ChatMarkdownDocument& document)
{
    QImage image(int(document.width()), int(document.height()) + 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    document.draw(&painter, QRectF(image.rect()));
    return image;
}

// Streams `text` in cuts of `step` characters and compares with a fresh build after each one.
// Rendered pictures (quote bars, list markers, table grids, formulas) are compared when `draw`.
void expectStreamMatchesFreshBuilds(const QString& text, qsizetype step, bool draw)
{
    const auto style = VorixChatStructuredTextStyle::init();
    constexpr qreal width = 520;
    ChatMarkdownDocument growing(VorixMarkdown::parse(QString()), style);
    growing.setWidth(width);
    int kept = 0;
    for (qsizetype cut = step;; cut += step) {
        cut = std::min(cut, text.size());
        const QString prefix = text.left(cut);
        kept += growing.update(VorixMarkdown::parse(prefix));
        ChatMarkdownDocument fresh(VorixMarkdown::parse(prefix), style);
        fresh.setWidth(width);
        const QStringList got = structure(growing);
        const QStringList want = structure(fresh);
        ASSERT_EQ(
            got.join(QLatin1Char('\n')).toStdString(), want.join(QLatin1Char('\n')).toStdString())
            << "after " << cut << " characters of step " << step << ": " << prefix.toStdString();
        // What the reader sees, line by line: heights alone may agree while lines differ.
        ASSERT_EQ(VorixTest::laidOutLines(growing).join(QLatin1Char('\n')).toStdString(),
            VorixTest::laidOutLines(fresh).join(QLatin1Char('\n')).toStdString())
            << "after " << cut << " characters of step " << step;
        if (draw) {
            ASSERT_TRUE(render(growing) == render(fresh)) << "picture after " << cut;
        }
        if (cut == text.size())
            break;
    }
    if (text.size() > 2 * step) {
        EXPECT_GT(kept, 0); // earlier blocks were kept, not built again every time
    }
}

} // namespace

TEST(ChatMarkdownDocument, AStreamedReplyMatchesAFreshBuildAfterEveryCharacter)
{
    for (const char* answer : answers)
        expectStreamMatchesFreshBuilds(QString::fromUtf8(answer), 1, false);
}

TEST(ChatMarkdownDocument, AStreamedReplyMatchesAFreshBuildAfterEveryChunk)
{
    for (const char* answer : answers)
        expectStreamMatchesFreshBuilds(QString::fromUtf8(answer), 14, true);
    // Whole answers one after another, as one long reply.
    QString all;
    for (const char* answer : answers)
        all += QString::fromUtf8(answer) + QStringLiteral("\n\n");
    expectStreamMatchesFreshBuilds(all, 14, true);
}

TEST(ChatMarkdownDocument, ANewBlockAfterUnchangedOnesFollowsThem)
{
    // The smallest case of the fault once seen: "World" went in before "Hello".
    const auto style = VorixChatStructuredTextStyle::init();
    ChatMarkdownDocument document(VorixMarkdown::parse(QStringLiteral("Hello\n\n")), style);
    EXPECT_EQ(document.update(VorixMarkdown::parse(QStringLiteral("Hello\n\nWorld"))), 1);
    EXPECT_EQ(document.plainText(), QStringLiteral("Hello\nWorld"));
}

// An empty heading leaves nothing behind for the blocks built after it.
TEST(ChatMarkdownDocument, EmptyHeadingsStreamAsTheyBuildFresh)
{
    const char* const texts[] = {
        "Intro.\n\n##\n\nText\n",
        "# a\n\n##\n\n### c\n",
        "## \n#\n### ###\n",
        "#\n\n#\n\nText after two\n",
    };
    for (const char* text : texts)
        expectStreamMatchesFreshBuilds(QString::fromUtf8(text), 1, true);
}

// Generated replies of every kind of block, empty headings among them, streamed a character at a
// time.
TEST(ChatMarkdownDocument, GeneratedRepliesStreamAsTheyBuildFresh)
{
    for (quint32 seed = 1; seed <= 8; ++seed) {
        QRandomGenerator random(seed);
        expectStreamMatchesFreshBuilds(VorixTest::randomMarkdownReply(random, 400), 1, false);
        if (HasFatalFailure())
            return;
    }
}

// Control characters in a reply (here a C0 control followed by DEL or a C1 control) take no room
// and stream as they build fresh. Left in the laid-out text, the first such pair a process lays
// out is given the width of a box and every later one none, so a reply grown as it streamed
// wrapped otherwise than the same reply built fresh, a line taller or shorter. Run first in its
// process, as each test is, the growth meets the pair cold.
TEST(ChatMarkdownDocument, ControlCharactersTakeNoRoomAndStreamAsTheyBuildFresh)
{
    const QString withControls = QStringLiteral(
        "Words with controls\u000b\u0080 in them\u0007\u009f that stream\u001b\u007f in as "
        "they come, long enough\u0001\u0085 to wrap at the width of the reply.\n\n"
        "- an item\u0008\u0080 with\u001f\u0085 controls\n\n"
        "| a\u000b\u0080 | b |\n|---|---|\n| c\u0002\u009f | d |\n\n"
        "# Heading\u000b\u0085\n\n> quoted\u0007\u0080 [link\u001b\u0085](https://example.com)\n");
    expectStreamMatchesFreshBuilds(withControls, 1, false);
    if (HasFatalFailure())
        return;
    expectStreamMatchesFreshBuilds(withControls, 2, true);
    if (HasFatalFailure())
        return;

    QString without = withControls;
    without.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\n')) || (c >= u'\u007f' && c <= u'\u009f');
    });
    const auto style = VorixChatStructuredTextStyle::init();
    ChatMarkdownDocument shown(VorixMarkdown::parse(withControls), style);
    ChatMarkdownDocument plain(VorixMarkdown::parse(without), style);
    shown.setWidth(300);
    plain.setWidth(300);
    EXPECT_EQ(VorixTest::laidOutLines(shown), VorixTest::laidOutLines(plain));
    EXPECT_TRUE(render(shown) == render(plain));
}
