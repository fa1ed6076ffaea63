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
    QTextDocument m_document;
};

} // namespace

TranscriptBody::~TranscriptBody() = default;

std::unique_ptr<TranscriptBody> TranscriptBody::plain(const QString& text, const Style& style)
{
    return std::make_unique<PlainBody>(text, style);
}

std::unique_ptr<TranscriptBody> TranscriptBody::markdown(
    const QString& source, const QString& messageID, const Style& style)
{
    Q_UNUSED(messageID);
    return std::make_unique<PlainBody>(source, style);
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
