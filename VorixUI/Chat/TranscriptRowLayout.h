#pragma once

#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class TranscriptBody;
struct ChatMessageAttachment;
struct ChatTranscriptEntry;

// What the rows of one transcript share: the names shown for model identifiers, the composer
// images still kept for pending messages, and the clock the time texts are read against.
struct TranscriptRowContext
{
    QMap<QString, QString> modelDisplayNames;
    std::function<QList<ChatComposeAttachment>(const QString& messageID)> composeAttachments;
    std::function<QDateTime()> now;
};

// The view state of one row that changes how it paints but not how tall it is.
struct TranscriptRowPaintState
{
    bool hovered = false;
    bool copyFeedback = false;
};

// One transcript row laid out at one width: everything it paints, in row coordinates, and the
// regions a pointer can act on. Rows are painted, not widgets, so a session of thousands of rows
// costs only the layouts of the rows near the viewport. A layout is built for one entry value and
// one width and never changes; a new value or width builds a new one.
class TranscriptRowLayout
{
public:
    // The gap below every row and the inset of the list at its sides.
    static constexpr int rowSpacing = 12;
    static constexpr int sideInset = 20;

    static std::unique_ptr<TranscriptRowLayout> make(
        const ChatTranscriptEntry& entry, int width, const TranscriptRowContext& context);

    // A cheap height for a row that has not been laid out yet (arithmetic over the text length),
    // close enough that the scroll bar does not jump when the exact height replaces it.
    static int estimateHeight(const ChatTranscriptEntry& entry, int width);

    // The row's visible texts joined by ", ", as assistive technology reads it.
    static QString accessibleName(
        const ChatTranscriptEntry& entry, const TranscriptRowContext& context);

    // What "Copy message" puts on the clipboard; none for a row without that action.
    static std::optional<QString> copyText(const ChatTranscriptEntry& entry);

    // The label of a stored attachment's chip: "PNG · 12 KB", "Attachment · 3 KB".
    static QString storedAttachmentLabel(const ChatMessageAttachment& attachment);
    // The size a composer image is drawn at in a bubble: aspect kept, within 200 by 240 and the
    // room the bubble has.
    static QSizeF thumbnailSize(QSizeF image, qreal room);

    ~TranscriptRowLayout();

    // Height without the gap below the row.
    int height() const { return m_height; }
    // The hover copy button, in row coordinates; empty for a row without one.
    QRectF copyButton() const { return m_copyButton; }
    // The part of the row whose pointer events belong to it (its column or bubble).
    QRectF contentRect() const { return m_content; }
    void paint(QPainter& painter, const TranscriptRowPaintState& state) const;

    // The elements a row is drawn from, in painting order.
    struct Element
    {
        enum class Kind { fill, outline, text, body, symbol, image, shimmer, spinner };
        Kind kind = Kind::text;
        QRectF rect;
        QColor color;
        qreal radius = 0;
        QString text;
        QFont font;
        int flags = 0;
        int symbolSize = 0;
        std::shared_ptr<TranscriptBody> body;
        QPixmap image;
    };

private:
    friend class TranscriptRowBuilder;
    TranscriptRowLayout() = default;

    int m_height = 0;
    QRectF m_copyButton;
    QRectF m_content;
    std::vector<Element> m_elements;
};
