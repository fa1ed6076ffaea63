#include "LongLineWrap.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextEdit>

namespace {

bool hasLongParagraph(const QTextDocument* document)
{
    // Cheap first: no paragraph is longer than the whole text.
    if (document->characterCount() <= LongLineWrap::longParagraph)
        return false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.length() > LongLineWrap::longParagraph)
            return true;
    }
    return false;
}

// A long paragraph keeps what its layout worked out between layouts: else every later question
// to it (where the cursor is drawn, at every blink and every key) works the whole paragraph out
// again, in time that grows with the paragraph.
void keepLongLayouts(QTextDocument* document, int from, int added)
{
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next()) {
        if (block.length() > LongLineWrap::longParagraph) {
            if (QTextLayout* layout = block.layout())
                layout->setCacheEnabled(true);
        }
        if (block.position() + block.length() > from + added)
            break;
    }
}

template <typename Field> void follow(Field* field)
{
    const auto apply = [field] {
        const QTextOption::WrapMode mode = hasLongParagraph(field->document())
            ? QTextOption::WrapAnywhere
            : QTextOption::WrapAtWordBoundaryOrAnywhere;
        if (field->wordWrapMode() != mode)
            field->setWordWrapMode(mode);
    };
    // Before the document lays the change out: a long paste is laid out once, the cheap way.
    QObject::connect(field->document(), &QTextDocument::contentsChange, field,
        [apply, document = field->document()](int from, int, int added) {
            keepLongLayouts(document, from, added);
            apply();
        });
    apply();
}

} // namespace

namespace LongLineWrap {

void install(QPlainTextEdit* field) { follow(field); }

void install(QTextEdit* field) { follow(field); }

} // namespace LongLineWrap
