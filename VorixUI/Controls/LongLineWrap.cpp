#include "LongLineWrap.h"

#include <QPlainTextEdit>
#include <QTextBlock>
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
        [apply](int, int, int) { apply(); });
    apply();
}

} // namespace

namespace LongLineWrap {

void install(QPlainTextEdit* field) { follow(field); }

void install(QTextEdit* field) { follow(field); }

} // namespace LongLineWrap
