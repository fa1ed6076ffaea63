/*
 * Turns texts with markup or mnemonic marks into plain words, puts them on widgets as names,
 * descriptions and tooltips, and finds the boundaries of a piece of text around an offset. Field
 * names and descriptions pass through plain, while setName takes its text as it is. Before
 * writing, the setters compare with what the widget already holds, so calling them again with the
 * same texts sets no name or description anew.
 */
#include "VorixAccessibleText.h"

#include "VorixToolTip.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace VorixAccessibleText {

// Apply it once per text: a second pass would turn "&&" into "&&&&", which shows as two
// ampersands.
QString mnemonicSafe(const QString& text)
{
    QString safe = text;
    safe.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return safe;
}

QString shown(const QString& label)
{
    QString out;
    out.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == QLatin1Char('&')) {
            // A pair is consumed together, so "A && &B" gives "A & B"; a lone mark, also one at
            // the very end, is dropped.
            if (i + 1 < label.size() && label.at(i + 1) == QLatin1Char('&')) {
                out.append(QLatin1Char('&'));
                ++i;
            }
            continue;
        }
        out.append(label.at(i));
    }
    return out;
}

QString plain(const QString& text)
{
    // Tags that separate text become a space and all others vanish without one: "one<br>two" reads
    // "one two", but "<b>V</b>iew" reads "View". Both patterns want a tag name right after the
    // bracket, so "a < b" stays whole.
    static const QRegularExpression blockTag(
        QStringLiteral(
            R"(<\s*(?:br|/?p|/?div|/?li|/?ul|/?ol|/?h[1-6]|/?tr|/?blockquote)\b[^<>]*>)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral(R"(</?[A-Za-z][^<>]*>)"));
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));
    QString out = text;
    if (out.contains(QLatin1Char('<'))) {
        out.replace(blockTag, QStringLiteral(" "));
        out.remove(anyTag);
    }
    // Decoded after the tags are gone, so an escaped "&lt;b&gt;" ends as the visible "<b>" and is
    // not removed as markup.
    if (out.contains(QLatin1Char('&'))) {
        static const std::pair<QLatin1String, QLatin1String> entities[] = {
            { QLatin1String("&nbsp;"), QLatin1String(" ") },
            { QLatin1String("&lt;"), QLatin1String("<") },
            { QLatin1String("&gt;"), QLatin1String(">") },
            { QLatin1String("&quot;"), QLatin1String("\"") },
            { QLatin1String("&#39;"), QLatin1String("'") },
            { QLatin1String("&apos;"), QLatin1String("'") },
            // Last, so "&amp;lt;" reads "&lt;" and not "<".
            { QLatin1String("&amp;"), QLatin1String("&") },
        };
        for (const auto& [entity, character] : entities)
            out.replace(entity, character, Qt::CaseInsensitive);
    }
    // Folded last, because replaced tags and "&nbsp;" have added spaces of their own.
    out.replace(space, QStringLiteral(" "));
    return out.trimmed();
}

void setName(QWidget* control, const QString& name)
{
    if (control && control->accessibleName() != name)
        control->setAccessibleName(name);
}

void nameField(QWidget* field, const QString& name)
{
    if (!field)
        return;
    setName(field, plain(name));
    QString placeholder;
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        placeholder = edit->placeholderText();
    else if (const auto* rich = qobject_cast<const QTextEdit*>(field))
        placeholder = rich->placeholderText();
    // Other kinds of field leave the placeholder empty here, and their description is then not
    // touched.
    if (!placeholder.isEmpty() && field->accessibleDescription() != plain(placeholder))
        field->setAccessibleDescription(plain(placeholder));
}

void nameField(QWidget* field, const QLabel* label)
{
    // A label with a buddy reads `&` as a mnemonic mark, as Qt shows it.
    if (label)
        nameField(field, label->buddy() ? shown(label->text()) : label->text());
}

void describe(QWidget* control, const QString& description)
{
    if (!control)
        return;
    const QString wanted = plain(description);
    if (control->accessibleDescription() != wanted)
        control->setAccessibleDescription(wanted);
}

void setPlainToolTip(QWidget* widget, const QString& plainText)
{
    if (!widget)
        return;
    // An empty text clears the tooltip; converted, it would become markup for an empty paragraph,
    // which is not an empty string.
    widget->setToolTip(plainText.isEmpty()
            ? QString()
            : Qt::convertFromPlainText(plainText, Qt::WhiteSpaceNormal));
    // Shown as labels show such text where Qt's tooltip would search every font or decode its
    // emoji.
    VorixToolTip::follow(widget, plainText);
    // Plain already: only its white space is folded, so "<file>" in a command stays.
    const QString description = plainText.simplified();
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

// Returns start and end offsets into the whole text, the end exclusive. In "ab\ncd", offset 4
// gives the paragraph {3, 5}, and offset 2, at the break, gives {0, 2}.
std::pair<int, int> boundaryAround(
    const QString& text, int offset, QAccessible::TextBoundaryType type)
{
    const int count = int(text.size());
    offset = std::clamp(offset, 0, count);
    if (type == QAccessible::NoBoundary)
        return { 0, count };
    // Offset 0 is handled apart because lastIndexOf takes -1 as the last character and would find
    // a break further on.
    const int start = offset == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), offset);
    const int end = lineBreak < 0 ? count : int(lineBreak);
    if (type == QAccessible::ParagraphBoundary || type == QAccessible::LineBoundary)
        return { start, end };
    // The slice below stops before the break, so the break's own letter has to be answered here.
    if (type == QAccessible::CharBoundary && offset == end && end < count)
        return { end, end + 1 };
    constexpr int reach = 16'384;
    const int from = std::max(start, offset - reach);
    const int to = std::min(end, offset + reach);
    QTextDocument scratch;
    scratch.setPlainText(text.mid(from, to - from));
    QTextCursor cursor(&scratch);
    cursor.setPosition(offset - from);
    const QPair<int, int> around = QAccessible::qAccessibleTextBoundaryHelper(cursor, type);
    // The helper counts from the start of the slice. In "one\ntwo six", offset 9 gives a slice
    // from 4, where the word at {4, 7} becomes {8, 11}.
    return { from + around.first, from + around.second };
}

} // namespace VorixAccessibleText
