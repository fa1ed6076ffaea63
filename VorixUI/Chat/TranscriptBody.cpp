#include "TranscriptBody.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

// Plain text in a detached document built through a cursor: a text that looks like HTML or
// markdown is shown exactly as written.
class PlainBody final : public TranscriptBody
{
public:
    PlainBody(const QString& text, const Style& style)
        : m_text(text)
        , m_style(style)
    {
        m_document.setUndoRedoEnabled(false);
        m_document.setDocumentMargin(0);
        m_document.setDefaultFont(style.font);
        QTextCursor cursor(&m_document);
        QTextCharFormat format;
        format.setForeground(style.color);
        format.setFont(style.font);
        QTextBlockFormat block;
        if (style.lineSpacing > 0)
            block.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(format);
        cursor.insertText(text, format);
    }

    // Appends what `text` has beyond the current text; false when it is not an extension.
    bool extend(const QString& text, const Style& style)
    {
        if (text.size() <= m_text.size() || !text.startsWith(m_text) || !sameStyle(style))
            return false;
        // Everything above the last paragraph keeps its lines.
        const QTextBlock last = m_document.lastBlock();
        m_unchanged = m_document.documentLayout()->blockBoundingRect(last).top();
        QTextCursor cursor(&m_document);
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat format;
        format.setForeground(m_style.color);
        format.setFont(m_style.font);
        cursor.insertText(QStringView(text).mid(m_text.size()).toString(), format);
        m_text = text;
        return true;
    }
    bool sameStyle(const Style& style) const
    {
        return style.font == m_style.font && style.color == m_style.color
            && style.lineSpacing == m_style.lineSpacing;
    }
    qreal unchangedHeight() const override { return m_unchanged; }

    void setWidth(qreal width) override
    {
        if (m_document.textWidth() != width)
            m_document.setTextWidth(width);
    }
    qreal height() const override { return std::ceil(m_document.size().height()); }
    qreal idealWidth() const override { return std::ceil(m_document.idealWidth()); }
    void draw(QPainter& painter, const QRectF& clip) const override
    {
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        m_document.documentLayout()->draw(&painter, context);
    }

private:
    QString m_text;
    Style m_style;
    qreal m_unchanged = 0;
    QTextDocument m_document;
};

// The bodies of the most recently laid-out rows by key, so a growing body can be extended.
constexpr int growingBodiesKept = 8;

} // namespace

TranscriptBody::~TranscriptBody() = default;

std::shared_ptr<TranscriptBody> TranscriptBody::plain(const QString& text, const Style& style)
{
    return std::make_shared<PlainBody>(text, style);
}

std::shared_ptr<TranscriptBody> TranscriptBody::markdown(
    const QString& source, const QString& key, const Style& style)
{
    // GUI thread only, like every layout.
    static QList<std::pair<QString, std::shared_ptr<PlainBody>>> recent;
    if (key.isEmpty())
        return std::make_shared<PlainBody>(source, style);
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (recent[i].first != key)
            continue;
        std::shared_ptr<PlainBody> body = recent[i].second;
        recent.removeAt(i);
        // Only a body no row draws any more may change under it.
        if (body.use_count() == 1 && body->extend(source, style)) {
            recent.prepend({ key, body });
            return body;
        }
        break;
    }
    auto body = std::make_shared<PlainBody>(source, style);
    recent.prepend({ key, body });
    if (recent.size() > growingBodiesKept)
        recent.removeLast();
    return body;
}

QString TranscriptBody::strippingComments(const QString& text)
{
    if (!text.contains(QLatin1String("<!--")))
        return text;
    static const QRegularExpression comment(QStringLiteral("<!--[\\s\\S]*?-->"));
    QString stripped = text;
    stripped.remove(comment);
    return stripped;
}
