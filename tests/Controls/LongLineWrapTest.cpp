// A long text pasted without a line break into the fields that take pasted text: the field keeps
// every character and lays the paragraph out wrapped anywhere, in lines no wider than the field;
// once no paragraph is that long it wraps at word boundaries again. (What it costs is measured in
// bench/TextFieldPasteBench.cpp.)
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/LongLineWrap.h"
#include "VorixUI/RightPanel/WorkingMemoryEditSheet.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The lines the field's first paragraph is shown in, and whether each fits the field's width.
std::pair<int, bool> shownLines(QAbstractScrollArea* field, QTextDocument* document)
{
    const QTextBlock block = document->firstBlock();
    QTextLayout* layout = block.layout();
    if (!layout)
        return { 0, false };
    bool fits = true;
    for (int i = 0; i < layout->lineCount(); ++i)
        fits = fits && layout->lineAt(i).naturalTextWidth() <= field->viewport()->width() + 1;
    return { layout->lineCount(), fits };
}

template <typename Field> QTextOption::WrapMode wrapOf(Field* field)
{
    return field->wordWrapMode();
}

} // namespace

TEST(LongLineWrap, ALongPasteWithoutBreaksIsKeptAndWrappedAnywhere)
{
    const QString pasted(200'000, QLatin1Char('x'));
    const QString prose = QStringLiteral("a few words that wrap at their spaces ");

    // The feedback card takes no more than its limit; the pin editor takes any length.
    WorkingMemoryItemDisplay item;
    item.id = QStringLiteral("pin");
    WorkingMemoryEditSheet sheet(item, std::nullopt, {});
    QPlainTextEdit* pin = sheet.editor();
    ASSERT_NE(pin, nullptr);
    ComposerTextInput composer;
    QPlainTextEdit plain;
    LongLineWrap::install(&plain);

    const struct
    {
        const char* name;
        QAbstractScrollArea* field;
        std::function<QTextDocument*()> document;
        std::function<QTextOption::WrapMode()> wrap;
        std::function<void(const QString&)> setText;
        std::function<QString()> text;
    } fields[] = {
        { "pin editor", pin, [&] { return pin->document(); }, [&] { return wrapOf(pin); },
            [&](const QString& t) { pin->setPlainText(t); }, [&] { return pin->toPlainText(); } },
        { "composer", &composer, [&] { return composer.document(); },
            [&] { return wrapOf(&composer); }, [&](const QString& t) { composer.setPlainText(t); },
            [&] { return composer.toPlainText(); } },
        { "plain field", &plain, [&] { return plain.document(); }, [&] { return wrapOf(&plain); },
            [&](const QString& t) { plain.setPlainText(t); }, [&] { return plain.toPlainText(); } },
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        QWidget* window = f.field->window();
        window->resize(400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(f.wrap(), QTextOption::WrapAtWordBoundaryOrAnywhere);

        f.setText(pasted);
        f.field->setFocus();
        QTest::keyClicks(f.field->viewport()->parentWidget(), QStringLiteral("abcde"));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.text().size(), pasted.size() + 5) << "every character is kept";
        EXPECT_EQ(f.wrap(), QTextOption::WrapAnywhere);
        const auto [lines, fit] = shownLines(f.field, f.document());
        EXPECT_GT(lines, 1) << "shown over many lines";
        EXPECT_TRUE(fit) << "no line wider than the field";

        f.setText(prose);
        EXPECT_EQ(f.wrap(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        window->hide();
    }
}
