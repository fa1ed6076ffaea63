#include "TranscriptBody.h"

#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"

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

// A message body rendered from markdown. A newer parse of the same message rebuilds only from
// its first changed top-level block.
class MarkdownBody final : public TranscriptBody
{
public:
    MarkdownBody(const QString& source, const QString& key)
        : m_source(source)
        , m_document(VorixChatMarkdownCachedParser::parse(source, key, VorixColorScheme::dark),
              VorixChatStructuredTextStyle::init())
    {
    }

    bool extend(const QString& source, const QString& key)
    {
        if (source == m_source)
            return true;
        m_document.update(
            VorixChatMarkdownCachedParser::parse(source, key, VorixColorScheme::dark));
        m_source = source;
        return true;
    }

    void setWidth(qreal width) override { m_document.setWidth(width); }
    qreal height() const override { return m_document.height(); }
    qreal idealWidth() const override { return m_document.width(); }
    void draw(QPainter& painter, const QRectF& clip) const override
    {
        m_document.draw(&painter, clip);
    }

private:
    QString m_source;
    ChatMarkdownDocument m_document;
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
    // The markdown style has its own fonts and colours, read from the theme.
    Q_UNUSED(style);
    // GUI thread only, like every layout.
    static QList<std::pair<QString, std::shared_ptr<MarkdownBody>>> recent;
    if (key.isEmpty())
        return std::make_shared<MarkdownBody>(source, key);
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (recent[i].first != key)
            continue;
        std::shared_ptr<MarkdownBody> body = recent[i].second;
        recent.removeAt(i);
        // Only a body no row draws any more may change under it.
        if (body.use_count() == 1 && body->extend(source, key)) {
            recent.prepend({ key, body });
            return body;
        }
        break;
    }
    auto body = std::make_shared<MarkdownBody>(source, key);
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
