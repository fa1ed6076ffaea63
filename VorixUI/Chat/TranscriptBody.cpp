#include "TranscriptBody.h"

#include "Core/Markdown/MarkdownPacking.h"
#include "Core/Markdown/MarkdownSource.h"
#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "VorixUI/Controls/EmojiMeasuring.h"
#include "VorixUI/Controls/EmojiTextObject.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRectF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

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
        EmojiTextObject::insertText(cursor, text, format);
        ScriptFontCover::cover(&m_document);
        EmojiTextObject::install(&m_document);
    }

    void setWidth(qreal width) override
    {
        if (m_document.textWidth() != width)
            m_document.setTextWidth(width);
    }
    qreal height() const override { return std::ceil(m_document.size().height()); }
    qreal idealWidth() const override { return std::ceil(m_document.idealWidth()); }
    void draw(QPainter& painter, const QRectF& clip, const DrawState& state) const override
    {
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        if (state.selectionFrom >= 0 && state.selectionTo > state.selectionFrom) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(const_cast<QTextDocument*>(&m_document));
            selection.cursor.setPosition(std::min(state.selectionFrom, endPosition()));
            selection.cursor.setPosition(
                std::min(state.selectionTo, endPosition()), QTextCursor::KeepAnchor);
            selection.format.setBackground(selectionColor());
            context.selections.append(selection);
        }
        m_document.documentLayout()->draw(&painter, context);
    }

    Hit hitTest(const QPointF& point) const override
    {
        Hit hit;
        if (m_document.documentLayout()->hitTest(point, Qt::ExactHit) >= 0)
            hit.kind = Hit::Kind::text;
        return hit;
    }
    int positionAt(const QPointF& point) const override
    {
        const int position = m_document.documentLayout()->hitTest(point, Qt::FuzzyHit);
        if (position >= 0)
            return position;
        return point.y() < 0 ? 0 : endPosition();
    }
    int endPosition() const override { return std::max(0, m_document.characterCount() - 1); }
    std::pair<int, int> wordAt(int position) const override
    {
        QTextCursor cursor(const_cast<QTextDocument*>(&m_document));
        cursor.setPosition(std::clamp(position, 0, endPosition()));
        cursor.select(QTextCursor::WordUnderCursor);
        return { cursor.selectionStart(), cursor.selectionEnd() };
    }
    std::pair<int, int> paragraphAt(int position) const override
    {
        const QTextBlock block = m_document.findBlock(std::clamp(position, 0, endPosition()));
        return { block.position(), block.position() + std::max(0, block.length() - 1) };
    }
    QString text(int from, int to) const override
    {
        // A fragment's text, which has line breaks where the selected text would have U+2029.
        return EmojiTextObject::plainText(
            &m_document, std::clamp(from, 0, endPosition()), std::clamp(to, 0, endPosition()));
    }

    const QTextDocument* textDocument() const override { return &m_document; }

private:
    QTextDocument m_document;
};

// A message body rendered from markdown. A newer parse of the same message rebuilds only from
// its first changed top-level block.
class MarkdownBody final : public TranscriptBody
{
public:
    MarkdownBody(std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed, bool continuesAbove)
        : m_parsed(parsed)
        , m_document(std::move(parsed), documentStyle(continuesAbove))
    {
        // One signal per update: the document is rebuilt inside one edit block. Watched before
        // it has a width, it is not laid out yet: that would lay it out once unwrapped.
        m_watch = QObject::connect(m_document.watchedDocument(), &QTextDocument::contentsChange,
            [this](int position, int, int) { m_changed = std::min(m_changed, position); });
    }
    MarkdownBody(const QByteArray& packed, bool continuesAbove)
        : MarkdownBody(VorixMarkdown::unpack(packed), continuesAbove)
    {
        m_packed = packed;
    }
    MarkdownBody(const QString& source, const QString& key, bool continuesAbove)
        : MarkdownBody(VorixChatMarkdownCachedParser::parse(source, key, VorixColorScheme::dark),
            continuesAbove)
    {
        m_source = source;
        m_parsedSource = true;
    }
    ~MarkdownBody() override { QObject::disconnect(m_watch); }

    // The document went in with emoji placeholders, now measured (see EmojiMeasuring): an old
    // block kept by an update would keep its placeholders.
    bool outOfDate() const
    {
        return m_placeholders && m_generation != EmojiMeasuring::generation();
    }
    void notePlaceholders(bool queued)
    {
        if (!queued)
            return;
        m_placeholders = true;
        m_generation = EmojiMeasuring::generation();
    }

    bool extend(const QString& source, const QString& key)
    {
        if (m_parsedSource && source == m_source)
            return true;
        m_parsed = VorixChatMarkdownCachedParser::parse(source, key, VorixColorScheme::dark);
        m_document.update(m_parsed);
        m_source = source;
        m_packed.clear();
        m_parsedSource = true;
        return true;
    }
    // A piece of a long text, packed: shown unpacked.
    bool shows(const QByteArray& packed) const
    {
        return !m_parsedSource && m_packed.size() == packed.size()
            && (m_packed.constData() == packed.constData() || m_packed == packed);
    }
    bool extend(const QByteArray& packed)
    {
        if (shows(packed))
            return true;
        m_source.clear();
        m_parsedSource = false;
        m_packed = packed;
        m_parsed = VorixMarkdown::unpack(packed);
        m_document.update(m_parsed);
        return true;
    }

    void setWidth(qreal width) override { m_document.setWidth(width); }
    qreal height() const override { return m_document.height(); }
    qreal takeChangedTop() override
    {
        const int position = std::exchange(m_changed, INT_MAX);
        if (position == INT_MAX)
            return height();
        const QTextDocument* document = m_document.textDocument();
        QTextBlock block = document->findBlock(position);
        if (!block.isValid())
            block = document->lastBlock();
        if (position <= 0 || !block.isValid())
            return 0;
        return std::max<qreal>(
            0, std::floor(document->documentLayout()->blockBoundingRect(block).top()));
    }
    qreal idealWidth() const override { return m_document.width(); }
    void draw(QPainter& painter, const QRectF& clip, const DrawState& state) const override
    {
        ChatMarkdownDocument::DrawState documentState;
        documentState.selectionStart = state.selectionFrom;
        documentState.selectionEnd = state.selectionTo;
        documentState.hoveredCopyButton = state.hoveredCodeCopy;
        documentState.copiedCodeBlocks = state.copiedCodeBlocks;
        m_document.draw(&painter, clip, documentState);
    }

    Hit hitTest(const QPointF& point) const override
    {
        using Kind = ChatMarkdownDocument::Hit::Kind;
        const ChatMarkdownDocument::Hit found = m_document.hitTest(point);
        Hit hit;
        hit.codeBlock = found.codeBlock;
        switch (found.kind) {
        case Kind::None:
            break;
        case Kind::Text:
            hit.kind = Hit::Kind::text;
            break;
        case Kind::Link:
            hit.kind = Hit::Kind::link;
            hit.link = found.link;
            break;
        case Kind::CopyButton:
            hit.kind = Hit::Kind::codeCopy;
            break;
        case Kind::Code:
            hit.kind = Hit::Kind::code;
            break;
        }
        return hit;
    }
    int positionAt(const QPointF& point) const override { return m_document.positionAt(point); }
    int endPosition() const override { return m_document.endPosition(); }
    std::pair<int, int> wordAt(int position) const override { return m_document.wordAt(position); }
    std::pair<int, int> paragraphAt(int position) const override
    {
        return m_document.blockAt(position);
    }
    QString text(int from, int to) const override { return m_document.plainText(from, to); }
    int codeBlockCount() const override { return m_document.codeBlockCount(); }
    QString codeBlockText(int index) const override { return m_document.codeBlockText(index); }
    bool codeBlockGoesOn(int index) const override { return m_document.codeBlockGoesOn(index); }
    QRectF codeCopyRect(int index) const override { return m_document.copyButtonRect(index); }
    bool scrollSideways(const QPointF& point, qreal dx) override
    {
        return m_document.scrollSideways(point, dx);
    }
    QList<QRectF> sidewaysScrollables() const override { return m_document.sidewaysScrollables(); }
    qreal sidewaysBarRatio(const QPointF& point) const override
    {
        return m_document.sidewaysBarRatio(point);
    }
    qreal sidewaysOffset(const QPointF& point) const override
    {
        for (int i = 0; i < m_document.codeBlockCount(); ++i)
            if (m_document.codeBlockRect(i).contains(point))
                return m_document.codeBlockScroll(i);
        for (int i = 0; i < m_document.tableCount(); ++i)
            if (m_document.tableRect(i).contains(point))
                return m_document.tableScroll(i);
        return 0;
    }

    const QTextDocument* textDocument() const override { return m_document.textDocument(); }
    const ChatMarkdownDocument* markdownDocument() const override { return &m_document; }

private:
    static VorixChatStructuredTextStyle documentStyle(bool continuesAbove)
    {
        VorixChatStructuredTextStyle style = VorixChatStructuredTextStyle::init();
        style.continuesAbove = continuesAbove;
        return style;
    }

    // What the document shows: the parse of `m_source` (parsed here), or the unpacked piece.
    std::shared_ptr<const VorixMarkdown::ParsedMarkdown> m_parsed;
    QString m_source;
    QByteArray m_packed;
    bool m_parsedSource = false;
    ChatMarkdownDocument m_document;
    QMetaObject::Connection m_watch;
    // The first document position changed since takeChangedTop() was last asked; a new body
    // changed from its start.
    int m_changed = 0;
    bool m_placeholders = false;
    quint64 m_generation = 0;
};

// The bodies of the most recently laid-out rows by key, so a growing body can be extended.
constexpr int growingBodiesKept = 8;

} // namespace

TranscriptBody::~TranscriptBody() = default;

QRectF TranscriptBody::codeCopyRect(int) const { return {}; }

QColor TranscriptBody::selectionColor()
{
    return VorixTheme::color(VorixTheme::ColorRole::accent, 0.35);
}

std::shared_ptr<TranscriptBody> TranscriptBody::plain(const QString& text, const Style& style)
{
    return std::make_shared<PlainBody>(text, style);
}

namespace {

// The bodies of the most recently laid-out rows by key, so a growing body can be extended.
// GUI thread only, like every layout.
QList<std::pair<QString, std::shared_ptr<MarkdownBody>>>& recentBodies()
{
    static QList<std::pair<QString, std::shared_ptr<MarkdownBody>>> recent;
    return recent;
}

// The body last laid out for `key`, extended by `extend`, when no row draws it any more (or
// when it shows the same already); else a new one from `make`.
template <typename Extend, typename Make>
std::shared_ptr<TranscriptBody> recentBody(const QString& key, Extend&& extend, Make&& make)
{
    auto& recent = recentBodies();
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (recent[i].first != key)
            continue;
        std::shared_ptr<MarkdownBody> body = recent[i].second;
        recent.removeAt(i);
        if (body->outOfDate())
            break;
        // Only a body no row draws any more may change under it.
        const int queued = EmojiMeasuring::deferredSoFar();
        if (extend(*body, body.use_count() == 1)) {
            body->notePlaceholders(EmojiMeasuring::deferredSoFar() > queued);
            recent.prepend({ key, body });
            return body;
        }
        break;
    }
    const int queued = EmojiMeasuring::deferredSoFar();
    auto body = make();
    body->notePlaceholders(EmojiMeasuring::deferredSoFar() > queued);
    recent.prepend({ key, body });
    if (recent.size() > growingBodiesKept)
        recent.removeLast();
    return body;
}

} // namespace

std::shared_ptr<TranscriptBody> TranscriptBody::markdown(
    const QString& source, const QString& key, const Style& style)
{
    // The markdown style has its own fonts and colours, read from the theme.
    if (key.isEmpty())
        return std::make_shared<MarkdownBody>(source, key, style.continuesAbove);
    return recentBody(
        key, [&](MarkdownBody& body, bool alone) { return alone && body.extend(source, key); },
        [&] { return std::make_shared<MarkdownBody>(source, key, style.continuesAbove); });
}

std::shared_ptr<TranscriptBody> TranscriptBody::markdown(
    const QByteArray& packed, const QString& key, const Style& style)
{
    const auto make = [&] { return std::make_shared<MarkdownBody>(packed, style.continuesAbove); };
    if (key.isEmpty())
        return make();
    return recentBody(
        key,
        [&](MarkdownBody& body, bool alone) {
            // A row built again from the same piece draws the same body.
            return body.shows(packed) || (alone && body.extend(packed));
        },
        make);
}

QString TranscriptBody::strippingComments(const QString& text)
{
    // The rule the long reply's pieces are cut by, in time linear in the text.
    return VorixMarkdown::withoutComments(text);
}
