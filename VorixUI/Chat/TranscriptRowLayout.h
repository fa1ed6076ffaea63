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
struct TranscriptBodyDrawState;
struct ChatMessageAttachment;
struct ChatTranscriptEntry;

// What the rows of one transcript share: the names shown for model identifiers, the composer
// images still kept for pending messages, and the clock the time texts are read against.
struct TranscriptRowContext
{
    QMap<QString, QString> modelDisplayNames;
    std::function<QList<ChatComposeAttachment>(const QString& messageID)> composeAttachments;
    std::function<QDateTime()> now;
    // The signed-in viewer: a report offers to open its sub-session only to a signed-in user,
    // and a continuation shows its raw prompt only to staff.
    bool authenticated = false;
    bool viewerIsStaff = false;
    // Whether the column can cancel or open a sub-session; without, the buttons are left out.
    bool canCancelSubSession = false;
    bool canOpenSubSession = false;
    // The height of a row shown as a real widget (the working-memory card) at a width; absent,
    // such a row is painted as a plain card.
    std::function<int(const ChatTranscriptEntry& entry, int width)> islandHeight;
};

// The view state of one row that changes its layout: open disclosures and a running cancel. It
// belongs to the row's identity, so it survives new layouts, scrolling and streamed updates.
struct TranscriptRowViewState
{
    bool expanded = false;
    // The raw prompt inside an open continuation card.
    bool promptExpanded = false;
    bool cancelling = false;
    std::optional<QString> actionError;
    bool operator==(const TranscriptRowViewState&) const = default;
};

// The view state of one row that changes how it paints but not how tall it is.
struct TranscriptRowPaintState
{
    bool hovered = false;
    bool copyFeedback = false;
    // Where the pulses and the indeterminate bar stand in their cycle (0..1), and the spinners'
    // angle in degrees.
    qreal pulsePhase = 0;
    int spinnerAngle = 0;
    // How far the disclosure chevron has turned since the row was last opened or closed (0..1;
    // 1 when it rests).
    qreal disclosureTurn = 1;
    // The selection and code-copy state of each text body (by its index in the row); absent:
    // every body draws plain.
    std::function<void(int body, TranscriptBodyDrawState& state)> bodyState;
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
    // What stands between the texts of two rows one after the other when they are read or
    // copied together: a blank line, but nothing between two pieces of a long user message cut
    // inside a paragraph, and a line break where a piece ends a line.
    static QString rowsJoin(const ChatTranscriptEntry& above, const ChatTranscriptEntry& below);
    // The gap below a row: `rowSpacing`, none between two pieces of one long text.
    static int gapBelow(const ChatTranscriptEntry& entry);

    static std::unique_ptr<TranscriptRowLayout> make(const ChatTranscriptEntry& entry, int width,
        const TranscriptRowContext& context, const TranscriptRowViewState& state = {});

    // A cheap height for a row that has not been laid out yet (arithmetic over the text length),
    // close enough that the scroll bar does not jump when the exact height replaces it.
    static int estimateHeight(const ChatTranscriptEntry& entry, int width);

    // The row's visible texts joined by ", ", as assistive technology reads it: rendered text,
    // never markdown; a user's message with "You", its time and its images' labels. A message's
    // text stands there by its first line, which keeps the name short (its whole text is read
    // as text), unless `wholeText`. `layout`, the row's present layout when it has one, saves
    // rendering the text again.
    static QString accessibleName(const ChatTranscriptEntry& entry,
        const TranscriptRowContext& context, const TranscriptRowLayout* layout = nullptr,
        bool wholeText = false);

    // What "Copy message" puts on the clipboard; none for a row without that action. For a piece
    // of a long text, the piece's own part (the view joins the pieces).
    static std::optional<QString> copyText(const ChatTranscriptEntry& entry);

    // The label of a stored attachment's chip: "PNG · 12 KB", "Attachment · 3 KB".
    static QString storedAttachmentLabel(const ChatMessageAttachment& attachment);
    // The size a composer image is drawn at in a bubble: aspect kept, within 200 by 240 and the
    // room the bubble has.
    static QSizeF thumbnailSize(QSizeF image, qreal room);

    ~TranscriptRowLayout();

    // Height without the gap below the row.
    int height() const { return m_height; }
    // How far down the row still paints as it did when this was last asked: a streamed text
    // that grew in place changed only from its first changed block on, which is all a delta
    // repaints. 0 for a row that may have changed anywhere.
    qreal takeUnchangedHeight() const;
    // The hover copy button, in row coordinates; empty for a row without one.
    QRectF copyButton() const { return m_copyButton; }
    // The part of the row whose pointer events belong to it (its column or bubble).
    QRectF contentRect() const { return m_content; }
    // Where the row's widget stands, for a row shown as a widget; empty otherwise.
    QRectF islandRect() const { return m_island; }
    void paint(QPainter& painter, const TranscriptRowPaintState& state) const;

    // What a click on a part of the row does.
    enum class Action { toggleExpanded, togglePrompt, cancelSubSession, openSubSession };
    struct Region
    {
        QRectF rect;
        Action action = Action::toggleExpanded;
        // The sub-session a cancel or open acts on.
        QString argument;
    };
    // The first region under a point in row coordinates; none outside every region.
    const Region* regionAt(const QPointF& point) const;
    const std::vector<Region>& regions() const { return m_regions; }
    // Whether the row has a disclosure the keyboard can toggle.
    bool hasDisclosure() const;
    // The union of the parts that move on their own (pulses, spinners, the indeterminate bar);
    // empty for a still row.
    QRectF animatedRect() const { return m_animated; }
    // The disclosure chevron, which turns when the row opens or closes; empty without one.
    QRectF chevronRect() const;

    // The row's text bodies in reading order (message text, reasoning, card details): what can
    // be selected. Rectangles are in row coordinates.
    int bodyCount() const { return int(m_bodies.size()); }
    TranscriptBody* body(int index) const;
    QRectF bodyRect(int index) const;
    // The body under a point, or the one nearest to it in reading order; -1 without bodies.
    int bodyAt(const QPointF& point) const;
    int nearestBody(const QPointF& point) const;

    // The elements a row is drawn from, in painting order.
    struct Element
    {
        enum class Kind { fill, outline, text, body, symbol, image, spinner, progress };
        Kind kind = Kind::text;
        QRectF rect;
        // When not null, the element is drawn inside it only: a bubble that goes on in the row
        // above or below has its corners there outside the row.
        QRectF clip;
        QColor color;
        qreal radius = 0;
        QString text;
        QFont font;
        int flags = 0;
        int symbolSize = 0;
        std::shared_ptr<TranscriptBody> body;
        QPixmap image;
        // A pulse: the element's opacity breathes between these two values (upper 0: steady).
        qreal pulseLower = 0;
        qreal pulseUpper = 0;
        // A disclosure chevron: drawn pointing right, turned a quarter while open.
        bool disclosure = false;
        bool open = false;
    };
    const std::vector<Element>& elements() const { return m_elements; }

private:
    friend class TranscriptRowBuilder;
    TranscriptRowLayout() = default;

    int m_height = 0;
    // The row is its text alone, which may have grown in place (see takeUnchangedHeight()).
    bool m_textOnly = false;
    // Laid out with its disclosure open: its name reads what the open card shows.
    bool m_expanded = false;
    QRectF m_copyButton;
    QRectF m_content;
    QRectF m_animated;
    QRectF m_island;
    std::vector<Element> m_elements;
    std::vector<Region> m_regions;
    // Indexes of the body elements in m_elements.
    std::vector<int> m_bodies;
};
