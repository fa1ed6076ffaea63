/*
 * Measures and paints one transcript row. A builder switches on the item's kind and appends
 * elements in painting order, noting on the way the regions to press, the copy button, the
 * animated area and the height; the elements that hold text bodies are then indexed for the body
 * lookups. Painting walks that same list with the present pulse phase, hover and feedback, and
 * moves nothing. The static functions beside it work from the entry itself for height estimates,
 * copied text and the join between rows, while the accessible name also reads a finished layout
 * when it is given one.
 */
#include "TranscriptRowLayout.h"

#include "ChatImageData.h"
#include "ChatRowTexts.h"
#include "ChatTimeText.h"
#include "TranscriptBody.h"
#include "TranscriptReadingText.h"

#include "Core/Chat/ChatTranscriptItem.h"
#include "Core/Chat/ContinuationCardParser.h"
#include "Core/Chat/TaskReportParser.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/LocalAgent/ToolDisplayLabels.h"
#include "Support/IsolatedText.h"
#include "VorixUI/Controls/CoreAnimationPulse.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/LineClamp.h"
#include "VorixUI/Controls/VorixSpinner.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using Role = VorixTheme::ColorRole;
using Key = VorixL10n::Key;
using Element = TranscriptRowLayout::Element;

namespace {

// The height estimate uses these column widths as well, and repeats the copy button's 22 as a
// plain number, so a change here has to be carried over there.
constexpr qreal userColumnMaxWidth = 480;
constexpr qreal userLeadingSpace = 80;
constexpr qreal leadingColumnMaxWidth = 670;
constexpr qreal leadingTrailingSpace = 32;
constexpr int copyButtonSide = 22;
constexpr int headerHeight = 22;
constexpr int thumbnailMaxWidth = 200;
constexpr int thumbnailMaxHeight = 240;

QFont font(int size, QFont::Weight weight = QFont::Normal, bool italic = false)
{
    QFont f = VorixFont::system(size, weight);
    f.setItalic(italic);
    return f;
}

// Rounded up to whole pixels, so a text given exactly its own advance is not cut for want of a
// fraction: 41.2 becomes 42.
qreal advance(const QFont& f, const QString& text)
{
    return std::ceil(EmojiLineText::horizontalAdvance(f, text));
}

qreal lineHeight(const QFont& f) { return std::ceil(QFontMetricsF(f).height()); }

// The text a piece of a long user message shows: its stretch, without the line break it ends at
// (the next piece starts the next line).
QString userPieceText(const ChatTranscriptItem::UserMessage& piece)
{
    // At most one break is dropped, so a piece that ends in two newlines keeps the empty line.
    // rowsJoin() compares this shortened text with the raw stretch to learn whether a newline has
    // to be put back between two pieces.
    QStringView text = piece.textView();
    if (piece.morePieces && text.endsWith(u'\n'))
        text.chop(text.endsWith(u"\r\n") ? 2 : 1);
    return text.toString();
}

TranscriptBody::Style bodyStyle() { return { font(15), color(Role::textBody), 0 }; }

// The 4 is extra line spacing. estimateHeight() adds the same 4 to the bubble font's height, so
// the two have to change together.
TranscriptBody::Style bubbleStyle() { return { font(16), color(Role::text, 0.85), 4 }; }

// The user has no label here: the result is empty, which the message header skips and
// joinVisible() leaves out.
QString roleLabel(ChatRole role)
{
    switch (role) {
    case ChatRole::system:
        return VorixL10n::text(Key::chatRoleSystem);
    case ChatRole::assistant:
        return VorixL10n::text(Key::chatRoleAssistant);
    case ChatRole::tool:
        return VorixL10n::text(Key::chatRoleTool);
    case ChatRole::user:
        break;
    }
    return {};
}

// The assistant takes the default colour. User messages would as well, but they are drawn as
// bubbles without a dot.
Role roleDotColor(ChatRole role)
{
    switch (role) {
    case ChatRole::system:
        return Role::warning;
    case ChatRole::tool:
        return Role::purple;
    default:
        return Role::danger;
    }
}

// The name shown for a model identifier: the stored display name, else the identifier itself.
QString displayName(const QString& model, const QMap<QString, QString>& names)
{
    if (names.isEmpty())
        return model;
    return names.value(model, model);
}

// The model label of a message header: assistant messages with a model name only.
std::optional<QString> messageModelLabel(
    const ChatMessageDisplay& message, const QMap<QString, QString>& names)
{
    // An empty model name passes through as an empty label, unlike in turnModelLabel(); the header
    // skips empty parts.
    if (message.role != ChatRole::assistant || !message.modelName)
        return std::nullopt;
    return displayName(*message.modelName, names);
}

// The model name of a turn header: none for an absent or empty name.
std::optional<QString> turnModelLabel(
    const std::optional<QString>& model, const QMap<QString, QString>& names)
{
    if (!model || model->isEmpty())
        return std::nullopt;
    return displayName(*model, names);
}

} // namespace

// Kilobytes are rounded down but read at least 1: 300 bytes give "1 KB" and 2560 give "2 KB". An
// "image/png" of 204800 bytes reads "PNG · 200 KB", while an attachment of unknown kind is named
// without its type.
QString TranscriptRowLayout::storedAttachmentLabel(const ChatMessageAttachment& attachment)
{
    const qint64 kilobytes = std::max<qint64>(1, attachment.byteSize / 1024);
    const QString size = QString::number(kilobytes) + QStringLiteral(" KB");
    if (attachment.kind == ChatMessageAttachment::Kind::unknown)
        return QStringLiteral("Attachment \u00b7 ") + size;
    QString mime = attachment.mime;
    mime.remove(QStringLiteral("image/"));
    return mime.toUpper() + QStringLiteral(" \u00b7 ") + size;
}

// Fits the picture into 200 by 240, or less width where the room is smaller, keeping its
// proportions: 400 by 300 becomes 200 by 150. Small pictures are scaled up to the same bounds. An
// empty image gives an empty size, since it has no proportions to keep.
QSizeF TranscriptRowLayout::thumbnailSize(QSizeF image, qreal room)
{
    if (image.isEmpty())
        return {};
    return image.scaled(
        QSizeF(std::min<qreal>(thumbnailMaxWidth, room), thumbnailMaxHeight), Qt::KeepAspectRatio);
}

namespace {

QString composeAttachmentLabel(ChatComposeAttachment::Kind kind)
{
    switch (kind) {
    case ChatComposeAttachment::Kind::perceptionCapture:
        return QStringLiteral("Sent screen capture");
    case ChatComposeAttachment::Kind::pastedImage:
        return QStringLiteral("Sent pasted image");
    case ChatComposeAttachment::Kind::droppedImage:
        break;
    }
    return QStringLiteral("Sent image");
}

// Leaves out empty parts, so a message without a model reads "Assistant, Hello" rather than with
// two commas in a row.
QString joinVisible(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(QStringLiteral(", "));
}

// The message a working-memory card falls back to when its item cannot be read.
bool workingMemoryFallsBack(const ChatMessageDisplay& message)
{
    // Drawing, the accessible name and the copied text all ask this one question, so they agree on
    // whether the row is a card or an ordinary message.
    return !ContinuationCardParser::workingMemoryItem(message).has_value();
}

// What the message row of a working-memory fallback sees: none of the column's inputs.
TranscriptRowContext plainContext(const TranscriptRowContext& context)
{
    // The clock is kept so that the time still reads right. accessibleName() passes an empty name
    // map in the same case, so the model is named alike on screen and when read aloud.
    return { {}, {}, context.now };
}

} // namespace

// Lays out one row into its elements. Coordinates are the row's, with the list's side inset.
class TranscriptRowBuilder
{
public:
    // The width is the list's; the inset comes off both sides and the rest is held at 120 or more,
    // so in a very narrow list the content may be wider than its place. Context and state are kept
    // as references and have to outlive the builder, which make() ensures by using it within one
    // statement.
    TranscriptRowBuilder(
        int width, const TranscriptRowContext& context, const TranscriptRowViewState& state)
        : m_layout(new TranscriptRowLayout)
        , m_width(std::max(120, width - 2 * TranscriptRowLayout::sideInset))
        , m_context(context)
        , m_state(state)
    {
        // Kept on the layout too, because accessibleName() reads the details of an open card from
        // this flag.
        m_layout->m_expanded = state.expanded;
    }

    // Works once per builder, since the finished layout is handed over at the end. The branches
    // leave the bottom of what they laid out in m_y, from which the row's height is taken; a
    // branch that places nothing gives a row of height 0.
    std::unique_ptr<TranscriptRowLayout> build(const ChatTranscriptEntry& entry)
    {
        const ChatTranscriptItem& item = entry.item;
        using Kind = ChatTranscriptItem::Kind;
        switch (item.kind()) {
        case Kind::userMessage: {
            const auto* user = item.as<ChatTranscriptItem::UserMessage>();
            userMessage(user->message, m_context, user);
            break;
        }
        case Kind::systemMessage:
            message(item.as<ChatTranscriptItem::SystemMessage>()->message, m_context);
            break;
        case Kind::workingMemoryCard: {
            const ChatMessageDisplay& wm
                = item.as<ChatTranscriptItem::WorkingMemoryCard>()->message;
            // Has to be asked first: the plain card further down dereferences the parsed item,
            // which exists only when the message does not fall back.
            if (workingMemoryFallsBack(wm)) {
                message(wm, plainContext(m_context));
            } else if (m_context.islandHeight) {
                // The right panel's own card stands here as a widget; the row keeps its room.
                const qreal width = columnWidth();
                const int h = m_context.islandHeight(entry, int(width));
                m_layout->m_island = QRectF(x0(), 0, width, h);
                m_layout->m_content = m_layout->m_island;
                m_y = h;
            } else {
                card(QStringLiteral("doc.text"), Role::accent,
                    ContinuationCardParser::workingMemoryItem(wm)->content, {});
            }
            break;
        }
        case Kind::assistantTextSegment: {
            const auto* segment = item.as<ChatTranscriptItem::AssistantTextSegment>();
            const qreal width = columnWidth();
            // A piece cut from a long text can carry its parse instead of characters, so either
            // one counts as text. With neither, the row stays empty and gets no copy button.
            if (!segment->textView().isEmpty() || !segment->packed.isEmpty()) {
                TranscriptBody::Style style = bodyStyle();
                // Every piece after the first is told that text goes on above it.
                style.continuesAbove = segment->pieceIndex > 0;
                textBody(*segment, entry.id, style, width);
                // Lets takeUnchangedHeight() answer from the body alone, which holds as long as
                // the body is the one element of this row.
                m_layout->m_textOnly = true;
                // Over the text's top trailing corner, shown while the pointer is on the row;
                // a long text's first piece holds the button for all of it.
                if (segment->pieceIndex == 0)
                    copyButton(x0() + width - 2 - copyButtonSide, 2);
            }
            m_layout->m_content = QRectF(x0(), 0, width, m_y);
            break;
        }
        case Kind::assistantThinkingSegment:
            // Reasoning that is an item of its own is drawn steady; the pulse belongs to reasoning
            // inside a message that is still streaming.
            reasoningSection(0, columnWidth(),
                item.as<ChatTranscriptItem::AssistantThinkingSegment>()->text, false,
                m_state.expanded);
            break;
        case Kind::assistantTurnHeader: {
            const auto* header = item.as<ChatTranscriptItem::AssistantTurnHeader>();
            turnHeader(turnModelLabel(header->modelDisplayName, m_context.modelDisplayNames),
                ChatTimeText::text(header->startedAt, now()));
            break;
        }
        case Kind::hiddenIndicator:
            hiddenPill(item.as<ChatTranscriptItem::HiddenIndicator>()->count);
            break;
        case Kind::assistantLiveActivity: {
            const auto* live = item.as<ChatTranscriptItem::AssistantLiveActivity>();
            liveActivity(
                ChatRowTexts::liveActivity(live->phase, live->toolLabel, live->progressLabel));
            break;
        }
        case Kind::toolGroup:
            toolGroup(item.as<ChatTranscriptItem::ToolGroup>()->summary);
            break;
        case Kind::taskReportCard:
            taskReport(
                TaskReportParser::parse(item.as<ChatTranscriptItem::TaskReportCard>()->message),
                m_state);
            break;
        case Kind::continuationCard: {
            // Whether the viewer is staff is settled while parsing, so the drawing code only has
            // to look at whether a prompt came back.
            continuation(ContinuationCardParser::parse(
                             item.as<ChatTranscriptItem::ContinuationCard>()->message,
                             m_context.viewerIsStaff),
                m_state);
            break;
        }
        case Kind::continuationBurstFailedNotice: {
            const ChatMessageDisplay& notice
                = *item.as<ChatTranscriptItem::ContinuationBurstFailedNotice>()->message;
            burstFailed(ChatRowTexts::burstFailedFacts(notice.metadata, notice.body));
            break;
        }
        }
        // Rounded up, so a last line that ends on a fraction of a pixel is not cut off.
        m_layout->m_height = int(std::ceil(m_y));
        return std::unique_ptr<TranscriptRowLayout>(m_layout.release());
    }

private:
    qreal x0() const { return TranscriptRowLayout::sideInset; }
    // The context's clock comes first and the system time stands in when none was given.
    QDateTime now() const { return m_context.now ? m_context.now() : QDateTime::currentDateTime(); }

    // The reference points into the element vector, and the next add() may move its contents.
    // Callers therefore fill the element at once, or keep its index when they have to come back to
    // it as beginFrame() does.
    Element& add(Element::Kind kind, const QRectF& rect)
    {
        Element element;
        element.kind = kind;
        element.rect = rect;
        m_layout->m_elements.push_back(std::move(element));
        return m_layout->m_elements.back();
    }

    // Returns the width actually taken, so a caller can set the next piece right after it. Without
    // a limit the 1e5 leaves ordinary lines uncut.
    qreal text(qreal x, qreal y, qreal height, const QString& value, const QFont& f, QColor c,
        qreal maxWidth = 1e5)
    {
        // Names and titles from the backend among them: read without the controls that would
        // reorder or hide what they say, and only as far as one line shows.
        const QString shown
            = EmojiLineText::elidedRight(f, Vorix::IsolatedText::readableLine(value), maxWidth);
        // Rounding up in advance() can pass the limit by part of a pixel, so the limit is applied
        // to the result as well.
        const qreal w = std::min(maxWidth, advance(f, shown));
        Element& element = add(Element::Kind::text, QRectF(x, y, w, height));
        element.text = shown;
        element.font = f;
        element.color = c;
        element.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        return w;
    }

    // The rectangle gives the symbol its place and the size is passed separately, so a symbol can
    // stand in a box as tall as the text line beside it.
    Element& symbol(const QRectF& rect, const QString& name, int size, QColor c)
    {
        Element& element = add(Element::Kind::symbol, rect);
        element.text = name;
        element.symbolSize = size;
        element.color = c;
        return element;
    }

    // An assistant text, or the piece of one, at the column's width: from its parse when it
    // was cut into pieces, shown as written while its parse is made, else parsed here.
    void textBody(const ChatTranscriptItem::AssistantTextSegment& segment, const QString& id,
        const TranscriptBody::Style& style, qreal width)
    {
        std::shared_ptr<TranscriptBody> text;
        // The order of the tests matters: a segment marked plain is shown as written even if it
        // also carries a parse, and a parse is used before the text is parsed again.
        if (segment.plain)
            text = TranscriptBody::plain(segment.text(), style);
        else if (!segment.packed.isEmpty())
            text = TranscriptBody::markdown(segment.packed, id, style);
        else
            text = TranscriptBody::markdown(
                TranscriptBody::strippingComments(segment.text()), id, style);
        place(std::move(text), x0(), 0, width);
    }

    void place(std::shared_ptr<TranscriptBody> text, qreal x, qreal y, qreal width)
    {
        // The width has to be set before the height is read, because wrapping decides the height.
        // The body's bottom ends up in m_y, where callers pick it up before they place anything
        // else.
        text->setWidth(width);
        const qreal height = text->height();
        Element& element = add(Element::Kind::body, QRectF(x, y, width, height));
        element.body = std::move(text);
        m_y = y + height;
    }

    // A markdown body (or, with `plainText`, a text shown as written) at the column's width.
    void body(const QString& source, const QString& id, const TranscriptBody::Style& style, qreal x,
        qreal y, qreal width, bool plainText = false)
    {
        place(plainText ? TranscriptBody::plain(source, style)
                        : TranscriptBody::markdown(source, id, style),
            x, y, width);
    }

    // Runs from left to right on one cursor, and each text may use only what is left of the row. A
    // very long model name is therefore cut, and the time after it gets the remainder, which can
    // be nothing. The header spans the whole row, not just the text column.
    void turnHeader(const std::optional<QString>& model, const QString& time)
    {
        const QFont label = font(12, QFont::Medium);
        const qreal h = 20;
        Element& dot = add(Element::Kind::fill, QRectF(x0(), (h - 8) / 2, 8, 8));
        dot.color = color(Role::accent);
        dot.radius = 4;
        // 16 is the dot's 8 and a gap of 8; the same gap follows the role and the model.
        qreal x = x0() + 16;
        const QColor muted = color(Role::textMuted);
        x += text(x, 0, h, VorixL10n::text(Key::chatRoleAssistant), label, muted, room(x)) + 8;
        if (model && !model->isEmpty())
            x += text(x, 0, h, *model, label, muted, room(x)) + 8;
        x += text(x, 0, h, time, font(12), muted, room(x));
        m_layout->m_content = QRectF(x0(), 0, m_width, h);
        m_y = h;
    }

    // A pill across the whole width standing for a run of hidden messages.
    void hiddenPill(qint64 count)
    {
        const qreal h = 28;
        const QRectF rect(x0(), 0, m_width, h);
        Element& pill = add(Element::Kind::fill, rect);
        pill.color = color(Role::surfaceMuted);
        pill.radius = h / 2;
        const QColor subtle = color(Role::textSubtle);
        symbol(QRectF(x0() + 12, 0, 14, h), QStringLiteral("eye.slash"), VorixSymbols::boxSize(11),
            subtle);
        // The 46 taken off the width is the 34 in front of the text and 12 at the trailing end.
        text(x0() + 34, 0, h,
            VorixL10n::text(Key::chatHiddenMessages, { { u"count", QString::number(count) } }),
            font(11), subtle, m_width - 46);
        m_layout->m_content = rect;
        m_y = h;
    }

    // Used by assistant text, reasoning and the cards. leadingMessage() works out its own column,
    // which also keeps 32 free at the trailing side.
    qreal columnWidth() const { return std::min(leadingColumnMaxWidth, m_width); }

    // The frame of a card: its background goes in first, so everything after paints over it,
    // and its outline last, once the card's size is known.
    size_t beginFrame()
    {
        // The empty rectangle only holds the place in painting order. The caller gets an index,
        // not a reference, because the elements added inside the frame can move the vector's
        // contents.
        add(Element::Kind::fill, QRectF());
        return m_layout->m_elements.size() - 1;
    }
    void endFrame(size_t background, const QRectF& rect, QColor fill, QColor outline, qreal radius)
    {
        // The background is completed before the outline is added, since adding may leave this
        // reference dangling.
        Element& back = m_layout->m_elements[background];
        back.rect = rect;
        back.color = fill;
        back.radius = radius;
        Element& line = add(Element::Kind::outline, rect);
        line.color = outline;
        line.radius = radius;
    }

    // A shape whose opacity breathes between two values while the row is shown.
    Element& pulse(const QRectF& rect, QColor tint, qreal radius, qreal lower, qreal upper)
    {
        // opacityNow() takes an upper value above 0 as the sign of a pulse, so an upper value of 0
        // would paint the shape steadily at full opacity.
        Element& element = add(Element::Kind::fill, rect);
        element.color = tint;
        element.radius = radius;
        element.pulseLower = lower;
        element.pulseUpper = upper;
        animate(rect);
        return element;
    }
    // One rectangle around everything that moves in the row; with two moving parts it also takes
    // in what lies between them.
    void animate(const QRectF& rect) { m_layout->m_animated = m_layout->m_animated.united(rect); }

    // Order counts: regionAt() returns the first region that holds the point, so a small control
    // has to be registered before a card region that covers the same place. The row's list of
    // actions follows this order too.
    void region(
        const QRectF& rect, TranscriptRowLayout::Action action, const QString& argument = {})
    {
        m_layout->m_regions.push_back({ rect, action, argument });
    }

    // The trailing chevron of a disclosure: pointing right while closed, down while open.
    void chevron(const QRectF& rect, bool expanded)
    {
        // The symbol is the same in both states. paint() turns it by up to a quarter, and the open
        // flag tells it towards which end.
        Element& element = symbol(rect, QStringLiteral("chevron.right"), VorixSymbols::boxSize(11),
            color(Role::textMuted));
        element.disclosure = true;
        element.open = expanded;
    }

    // A box holding a model's reasoning behind a disclosure; open, it shows the text in
    // monospaced type. While the reasoning still arrives, the brain pulses.
    void reasoningSection(qreal y, qreal width, const QString& reasoning, bool live, bool expanded)
    {
        // A closed section is 30 high: 6 of padding, the line of 18 and 6 again. Open with a text
        // of height 100 it is 136, as the text adds its own height and a gap of 6.
        const qreal padX = 10, padY = 6, line = 18;
        const qreal top = y;
        const size_t background = beginFrame();
        y += padY;
        const QRectF brainRect(x0() + padX, y, 14, line);
        Element& brain = symbol(
            brainRect, QStringLiteral("brain"), VorixSymbols::boxSize(11), color(Role::purple));
        // The pulse is set on the symbol itself because pulse() creates filled shapes; the area
        // still has to be announced through animate().
        if (live) {
            brain.pulseLower = 0.3;
            brain.pulseUpper = 1;
            animate(brainRect);
        }
        // Keeps free the padding on both sides, 20 for the brain and 20 for the chevron: a width
        // of 670 leaves 610 for the title.
        text(x0() + padX + 20, y, line, VorixL10n::text(Key::chatMessageReasoning),
            font(12, QFont::Medium), color(Role::textMuted),
            std::max<qreal>(0, width - 2 * padX - 20 - 20));
        chevron(QRectF(x0() + width - padX - 12, y, 12, line), expanded);
        // The region ends with the header line, so a press on the opened text does not close the
        // section.
        region(QRectF(x0(), top, width, padY + line + padY),
            TranscriptRowLayout::Action::toggleExpanded);
        y += line;
        // Opening an empty reasoning turns the chevron but adds no gap and no body.
        if (expanded && !reasoning.isEmpty()) {
            y += 6;
            body(reasoning, {}, { VorixFont::monospaced(11), color(Role::textMuted), 2 },
                x0() + padX, y, width - 2 * padX, true);
            // body() has left the text's bottom in m_y, and the local cursor goes on from there.
            y = m_y;
        }
        y += padY;
        endFrame(background, QRectF(x0(), top, width, y - top), color(Role::surfaceMuted, 0.4),
            color(Role::borderSubtle), 8);
        m_y = y;
    }

    void liveActivity(const ChatRowTexts::LiveActivityLine& line)
    {
        const qreal width = columnWidth();
        const qreal h = 20;
        pulse(QRectF(x0(), (h - 8) / 2, 8, 8), color(Role::accent), 4, 0.4, 1.0);
        qreal x = x0() + 16;
        x += text(x, 0, h, line.text, font(12, QFont::Medium), color(Role::textMuted), width - 16);
        if (line.showsBar) {
            // Starts 12 after the text. In a column of 670 with a text of 200 the bar begins at
            // 228 and gets its full 160; when the text fills the column the width is zero or less
            // and the bar is left out.
            const qreal barX = x + 8 + 4;
            const qreal barWidth = std::min<qreal>(160, x0() + width - barX);
            if (barWidth > 0)
                pulse(QRectF(barX, (h - 12) / 2, barWidth, 12), color(Role::surfaceMuted), 6, 0.25,
                    0.65);
        }
        m_layout->m_content = QRectF(x0(), 0, width, h);
        m_y = h;
    }

    // The wrench, the count of calls and the tools' labels on at most two lines.
    void toolGroup(const ToolGroupSummary& group)
    {
        const qreal width = columnWidth();
        const qreal pad = 8;
        symbol(QRectF(x0(), pad, 14, 16), QStringLiteral("wrench.and.screwdriver.fill"),
            VorixSymbols::boxSize(12), color(Role::purple));
        const qreal x = x0() + 24;
        text(x, pad, 16, group.headline(), font(12, QFont::Medium), color(Role::textPrimary),
            width - 24);
        // Set before the labels are looked at, because without labels nothing else moves it. The
        // row is then 32 high: 8, the line of 16 and 8.
        m_y = pad + 16;
        const QStringList labels = ToolDisplayLabels::labelsForGroup(group);
        if (!labels.isEmpty())
            wrappedText(x, m_y + 2, labels.join(QStringLiteral(", ")), font(11),
                color(Role::textMuted), width - 24, 2);
        m_y += pad;
        m_layout->m_content = QRectF(x0(), 0, width, m_y);
    }

    // A text kept to its first `maxLines` lines, the last cut with an ellipsis where more follows.
    void wrappedText(qreal x, qreal y, const QString& value, const QFont& f, QColor c,
        qreal maxWidth, int maxLines)
    {
        const QFontMetricsF metrics(f);
        // The lines become separate one-line texts rather than a body, so they do not count among
        // the row's bodies. paragraph() is the counterpart for text that should.
        const QStringList lines = LineClamp::lines(f, value, maxWidth, maxLines).lines;
        const qreal lineHeight = std::ceil(metrics.height());
        for (const QString& line : lines) {
            text(x, y, lineHeight, line, f, c, maxWidth);
            y += lineHeight;
        }
        // Callers continue from m_y, as after place(). The local y is a copy, so it has to be
        // stored back.
        m_y = y;
    }

    // A text shown whole, wrapped at `width`; returns its bottom.
    qreal paragraph(qreal x, qreal y, qreal width, const QString& value, const QFont& f, QColor c,
        qreal lineSpacing = 0)
    {
        // Goes in as a body with the text shown as written, so markdown signs in a summary or
        // prompt stay visible and the text is found by bodyAt() and the reading text.
        body(value, {}, { f, c, lineSpacing }, x, y, width, true);
        return m_y;
    }

    // What is left of the row to the right of x, not below zero: with a row width of 600 and x 116
    // beyond the inset, 484.
    qreal room(qreal x) const { return std::max<qreal>(0, m_width - (x - x0())); }

    // A sub-session's report: status, title, rounds and duration; open, the whole summary, the
    // tags and the way into the sub-session. A report still running offers Stop and shows an
    // indeterminate bar.
    void taskReport(const TaskReportData& report, const TranscriptRowViewState& state)
    {
        using Action = TranscriptRowLayout::Action;
        const qreal width = columnWidth();
        const ChatRowTexts::TaskStatusLook look = ChatRowTexts::taskStatusLook(report.status);
        const QColor tint = color(look.role);
        const qreal pad = 10, rowHeight = 24;
        const size_t background = beginFrame();
        // The header's width, without the chevron column.
        const qreal label = width - 2 * pad - 20;
        const qreal left = x0() + pad;
        qreal y = pad;
        symbol(QRectF(left, y, 16, rowHeight), look.symbol, VorixSymbols::boxSize(14), tint);
        // The status symbol's 16 and a gap of 6 stand in front of the title.
        qreal titleRoom = label - 22;
        // Stop needs a session id as well as a running report, because the id goes with the region
        // as its argument.
        if (report.status == TaskReportStatus::inProgress && report.sessionID
            && m_context.canCancelSubSession) {
            QRectF control;
            // While the request is under way the spinner takes the place of Stop and no region is
            // registered, so this spot offers no second cancel.
            if (state.cancelling) {
                control = QRectF(left + label - 16, y + 4, 16, 16);
                add(Element::Kind::spinner, control).color = color(Role::textMuted);
                animate(control);
            } else {
                const QFont f = font(11, QFont::DemiBold);
                const QString stop = VorixL10n::text(Key::chatTaskStop);
                // The control ends where the chevron's column begins and is as wide as its caption
                // and 8 on either side.
                control = QRectF(
                    left + label - (advance(f, stop) + 16), y, advance(f, stop) + 16, rowHeight);
                Element& caption = add(Element::Kind::text, control);
                caption.text = stop;
                caption.font = f;
                caption.color = color(Role::danger);
                caption.flags = Qt::AlignCenter | Qt::TextSingleLine;
                // Has to come before the card's toggle region below, which covers this spot too;
                // otherwise a press on Stop would open or close the card.
                region(control, Action::cancelSubSession, *report.sessionID);
            }
            // The title gives way to the control and a gap of 6, and is cut when it needs more
            // than that.
            titleRoom -= control.width() + 6;
        }
        text(left + 22, y, rowHeight, report.title, font(13, QFont::DemiBold),
            color(Role::textPrimary), std::max<qreal>(0, titleRoom));
        y += rowHeight + 4;
        const QFont small = font(11);
        qreal x = left;
        // The status keeps its own tint. Rounds and duration follow in the muted colour, and each
        // is held to what is left before the chevron's column.
        x += text(x, y, 15, VorixL10n::text(look.label), small, tint, label) + 4;
        QStringList extras;
        if (auto rounds = ChatRowTexts::taskRoundsText(report.roundCount))
            extras.append(*rounds);
        if (report.durationLabel)
            extras.append(*report.durationLabel);
        for (const QString& extra : extras)
            x += text(x, y, 15, QStringLiteral("· ") + extra, small, color(Role::textMuted),
                     std::max<qreal>(0, left + label - x))
                + 4;
        y += 15;
        // Closed, the summary is one line that is cut at the end. Open, it is left out here and
        // stands in full among the details.
        if (!state.expanded && report.summary) {
            text(left, y + 4, 16, *report.summary, font(12), color(Role::textMuted), label);
            y += 4 + 16;
        }
        // Reaches from the top padding to the bottom of the header, which centres the chevron on
        // however many lines the header has.
        chevron(QRectF(x0() + width - pad - 12, pad, 12, y - pad), state.expanded);
        // Closed, the press area takes in the bottom padding as well. Open, it ends with the
        // header, so the summary, the tags and the button beneath stay outside it.
        region(QRectF(x0(), 0, width, y + (state.expanded ? 0 : pad)), Action::toggleExpanded);

        if (state.expanded) {
            const qreal inner = width - 2 * pad;
            // The details sit 8 below the header and 8 apart.
            auto gap = [&] { y += 8; };
            if (report.summary) {
                gap();
                y = paragraph(left, y, inner, *report.summary, font(12), color(Role::textMuted));
            }
            if (!report.tags.isEmpty()) {
                gap();
                y = tagGrid(left, y, inner, report.tags);
            }
            // The button is there when the viewer is signed in, sub-sessions can be opened and the
            // report names its session; the id travels with the press.
            if (report.sessionID && m_context.authenticated && m_context.canOpenSubSession) {
                gap();
                y = openSessionButton(left, y, *report.sessionID);
            }
            // A failed action is told among the details, so a closed card does not show it.
            if (state.actionError && !state.actionError->isEmpty()) {
                gap();
                y = paragraph(left, y, inner, *state.actionError, font(11), color(Role::danger));
            }
        }
        y += pad;
        // The bar lies below the card's padding and makes a running report 12 higher, 4 for the
        // bar and 8 under it.
        if (report.status == TaskReportStatus::inProgress) {
            const QRectF bar(x0() + 8, y, width - 16, 4);
            add(Element::Kind::progress, bar).color = color(Role::accent);
            animate(bar);
            y += 4 + 8;
        }
        const QRectF frame(x0(), 0, width, y);
        endFrame(background, frame, color(Role::surfaceMuted, 0.4), color(look.role, 0.3), 8);
        m_layout->m_content = frame;
        m_y = y;
    }

    // One "#tag" chip per tag, at least 60 wide, as many to a line as fit; a tag too long for
    // the line is cut with an ellipsis.
    qreal tagGrid(qreal left, qreal y, qreal width, const QStringList& tags)
    {
        // Returns the bottom of the last line of chips and so counts on at least one tag, which
        // the caller checks.
        const QFont f = font(10);
        const qreal spacing = 4;
        const qreal h = 2 + lineHeight(f) + 2;
        qreal x = left;
        for (const QString& name : tags) {
            const QString tag = QStringLiteral("#") + name;
            // A short tag of advance 30 would need 42 and gets 60; a tag wider than the line gets
            // the line's width, and its text is cut to fit.
            const qreal w = std::min(width, std::max<qreal>(60, advance(f, tag) + 12));
            // A chip at the start of a line does not wrap, because the next line would offer no
            // more room. Without that test a tag as wide as the line could leave an empty line
            // above it.
            if (x > left && x + w > left + width) {
                x = left;
                y += h + spacing;
            }
            const QRectF chip(x, y, w, h);
            text(chip.left() + 6, chip.top(), h, tag, f, color(Role::textMuted), w - 12);
            Element& outline = add(Element::Kind::outline, chip);
            outline.color = color(Role::border);
            outline.radius = std::min<qreal>(10, h / 2);
            x += w + spacing;
        }
        return y + h;
    }

    qreal openSessionButton(qreal left, qreal y, const QString& sessionID)
    {
        const QFont f = font(12, QFont::Medium);
        const QString caption = VorixL10n::text(Key::chatTaskOpenFullSession);
        const qreal symbolBox = VorixSymbols::boxSize(10);
        const qreal h = 6 + lineHeight(f) + 6;
        // From left to right: 10, the caption, 4, the chevron and 10. The chevron is placed below
        // from the width text() returns, which equals the measured caption as long as it is not
        // cut.
        const QRectF button(left, y, 10 + advance(f, caption) + 4 + symbolBox + 10, h);
        Element& fill = add(Element::Kind::fill, button);
        fill.color = color(Role::accent, 0.12);
        fill.radius = 6;
        const qreal x = left + 10 + text(left + 10, y, h, caption, f, color(Role::accent)) + 4;
        symbol(QRectF(x, y, symbolBox, h), QStringLiteral("chevron.right"), symbolBox,
            color(Role::accent));
        region(button, TranscriptRowLayout::Action::openSubSession, sessionID);
        return y + h;
    }

    // The capsule chip of the continuation card and the burst-failed notice.
    QSizeF chipSize(const QString& label) const
    {
        // chip() draws with this size and its callers reserve room with it, so measuring and
        // drawing cannot drift apart. The font must stay the one the caption is drawn in.
        const QFont f = font(10, QFont::DemiBold);
        return { advance(f, label) + 16, lineHeight(f) + 6 };
    }
    void chip(const QPointF& topLeft, const QString& label, QColor tint)
    {
        const QRectF rect(topLeft, chipSize(label));
        Element& fill = add(Element::Kind::fill, rect);
        fill.color = tint;
        // Replaces the tint's own opacity for the background, and the outline does so in its turn,
        // while the caption keeps the tint as it was passed.
        fill.color.setAlphaF(0.12);
        fill.radius = rect.height() / 2;
        Element& outline = add(Element::Kind::outline, rect);
        outline.color = tint;
        outline.color.setAlphaF(0.3);
        outline.radius = rect.height() / 2;
        Element& caption = add(Element::Kind::text, rect);
        caption.text = label;
        caption.font = font(10, QFont::DemiBold);
        caption.color = tint;
        caption.flags = Qt::AlignCenter | Qt::TextSingleLine;
    }

    void burstFailed(const ChatRowTexts::BurstFailedFacts& facts)
    {
        const qreal width = columnWidth();
        const qreal pad = 10;
        const size_t background = beginFrame();
        const qreal h = 20;
        symbol(QRectF(x0() + pad, pad, 16, h), QStringLiteral("exclamationmark.triangle.fill"),
            VorixSymbols::boxSize(13), color(Role::danger));
        qreal chipsLeft = x0() + width - pad;
        // Chips are set from the trailing edge inwards, so the first one asked for stands furthest
        // right. With the edge at 660 a chip of 60 starts at 600, and the next must end at 594.
        auto trailingChip = [&](const QString& label, QColor tint) {
            const QSizeF size = chipSize(label);
            chipsLeft -= size.width();
            chip(QPointF(chipsLeft, pad + (h - size.height()) / 2), label, tint);
            chipsLeft -= 6;
        };
        // Either chip is left out when there is nothing to tell, and the title then gets its room.
        if (auto retry = ChatRowTexts::retryText(facts.cooldownSeconds))
            trailingChip(*retry, color(Role::textMuted));
        if (auto failures = ChatRowTexts::failureChipText(facts.consecutiveFailures))
            trailingChip(*failures, color(Role::danger));
        const qreal titleX = x0() + pad + 22;
        // Comes after the chips because it takes what they leave, down to nothing in a narrow row.
        text(titleX, pad, h, QStringLiteral("Continuation burst failed"), font(13, QFont::DemiBold),
            color(Role::textPrimary), std::max<qreal>(0, chipsLeft - titleX));
        // At most three lines of the error are shown. m_y is then at their bottom, from where the
        // padding closes the card.
        wrappedText(x0() + pad, pad + h + 6,
            facts.errorType + QStringLiteral(": ") + facts.errorMessage, font(12),
            color(Role::textMuted), width - 2 * pad, 3);
        m_y += pad;
        const QRectF frame(x0(), 0, width, m_y);
        endFrame(background, frame, color(Role::surfaceMuted), color(Role::danger, 0.35), 8);
        m_layout->m_content = frame;
    }

    // An automatic continuation: what was resumed, why, and for staff the prompt that was used.
    void continuation(const ContinuationCardData& card, const TranscriptRowViewState& state)
    {
        using Action = TranscriptRowLayout::Action;
        const qreal width = columnWidth();
        const qreal pad = 10;
        const size_t background = beginFrame();
        const qreal left = x0() + pad;
        const qreal inner = width - 2 * pad;
        // The title, chips and summary leave 20 for the chevron; the opened details use the full
        // inner width.
        const qreal label = inner - 20;
        qreal y = pad;
        symbol(QRectF(left, y, 16, 20), QStringLiteral("sparkles"), VorixSymbols::boxSize(14),
            color(Role::purple));
        text(left + 22, y, 20, card.title, font(13, QFont::DemiBold), color(Role::textPrimary),
            label - 22);
        y += 20 + 6;
        QList<std::pair<QString, QColor>> chips { { card.triggerLabel, color(Role::purple) } };
        if (card.kindLabel && !card.kindLabel->isEmpty())
            chips.append({ *card.kindLabel, color(Role::accent) });
        if (card.noSelfPauseChip)
            chips.append({ QStringLiteral("Do not pause"), color(Role::danger) });
        // Chips that do not fit the row give way to one "+N" chip that says how many are left
        // out; the first chip always shows.
        const qreal chipRight = left + label;
        qsizetype shown = chips.size();
        // The row's width if only the first chips are shown, including the "+N" chip for the
        // others. With chips of 80, 60 and 70 and room for 200, all three need 222; two need 146,
        // and a "+1" chip of 28 with its gap makes 180, which fits.
        auto rowWidth = [&](qsizetype count) {
            qreal w = 0;
            for (qsizetype i = 0; i < count; ++i)
                w += chipSize(chips[i].first).width() + (i > 0 ? 6 : 0);
            if (count < chips.size())
                w += 6 + chipSize(QStringLiteral("+%1").arg(chips.size() - count)).width();
            return w;
        };
        // Stops at one chip even if that is too wide, so the trigger is shown in any case.
        while (shown > 1 && rowWidth(shown) > chipRight - left)
            --shown;
        qreal x = left;
        qreal chipHeight = 0;
        for (qsizetype i = 0; i < shown; ++i) {
            const auto& [caption, tint] = chips[i];
            chip(QPointF(x, y), caption, tint);
            x += chipSize(caption).width() + 6;
            // Chips share one font, so whichever comes last gives the height of the whole row.
            chipHeight = chipSize(caption).height();
        }
        if (shown < chips.size()) {
            chip(QPointF(x, y), QStringLiteral("+%1").arg(chips.size() - shown),
                color(Role::textMuted));
        }
        y += chipHeight + 6;
        // Open, the summary is a whole body; closed, it is two painted lines. Both keep to the
        // width beside the chevron.
        if (state.expanded) {
            y = paragraph(left, y, label, card.summary, font(12), color(Role::textMuted));
        } else {
            wrappedText(left, y, card.summary, font(12), color(Role::textMuted), label, 2);
            y = m_y;
        }
        chevron(QRectF(x0() + width - pad - 12, pad, 12, y - pad), state.expanded);
        // As on a report card, the open card can be pressed on its header alone. The prompt's own
        // region then lies below this one and does not overlap it.
        region(QRectF(x0(), 0, width, y + (state.expanded ? 0 : pad)), Action::toggleExpanded);

        if (state.expanded) {
            y += 8;
            // The 8 just added already parts the first block from the header, so gap() adds space
            // from the second block on, whichever blocks are present.
            bool first = true;
            auto gap = [&] {
                if (!first)
                    y += 8;
                first = false;
            };
            if (card.description && !card.description->isEmpty()) {
                gap();
                y = paragraph(
                    left, y, inner, *card.description, font(12), color(Role::textMuted), 2);
            }
            if (card.focus && !card.focus->isEmpty()) {
                gap();
                const QFont heading = font(11, QFont::DemiBold);
                text(left, y, lineHeight(heading), VorixL10n::text(Key::chatContinuationFocusLabel),
                    heading, color(Role::textPrimary), inner);
                // The text starts 4 below the heading, and the returned bottom becomes the cursor
                // for the next block.
                y = paragraph(left, y + lineHeight(heading) + 4, inner, *card.focus, font(12),
                    color(Role::textMuted), 2);
            }
            if (card.rawPrompt && !card.rawPrompt->isEmpty()) {
                gap();
                const QFont heading = font(11, QFont::DemiBold);
                const qreal h = lineHeight(heading) + 4;
                const qreal symbolBox = VorixSymbols::boxSize(11);
                // This arrow swaps its symbol instead of turning. It is not marked as a
                // disclosure, so paint() leaves it upright and chevronRect() keeps finding the
                // card's own chevron.
                symbol(QRectF(left, y, symbolBox, h),
                    state.promptExpanded ? QStringLiteral("chevron.up")
                                         : QStringLiteral("chevron.down"),
                    symbolBox, color(Role::textMuted));
                const qreal w = text(left + symbolBox + 4, y, h,
                    VorixL10n::text(Key::chatContinuationStaffDetails), heading,
                    color(Role::textPrimary), inner - symbolBox - 4);
                // Covers the arrow and the words as drawn, not the rest of the line.
                region(QRectF(left, y, symbolBox + 4 + w, h), Action::togglePrompt);
                y += h;
                if (state.promptExpanded) {
                    y += 6;
                    // A frame inside the card's frame. Its index is taken after the card's
                    // background, so the box paints over the card and the prompt over the box.
                    const size_t box = beginFrame();
                    // The prompt has 8 of padding on each side, and the bottom computed here
                    // includes the lower 8, so the box needs no further allowance.
                    const qreal bottom = paragraph(left + 8, y + 8, inner - 16, *card.rawPrompt,
                                             VorixFont::monospaced(10), color(Role::textPrimary), 2)
                        + 8;
                    endFrame(box, QRectF(left, y, inner, bottom - y), color(Role::bg),
                        color(Role::purple, 0.18), 6);
                    y = bottom;
                }
            }
        }
        // The closing padding and frame are shared by the open and the closed state.
        y += pad;
        const QRectF frame(x0(), 0, width, y);
        endFrame(background, frame, color(Role::surfaceMuted), color(Role::purple, 0.35), 8);
        m_layout->m_content = frame;
        m_y = y;
    }

    void card(const QString& name, Role tint, const QString& title, const QString& detail)
    {
        const qreal width = columnWidth();
        const QFont titleFont = font(13, QFont::DemiBold);
        const qreal pad = 12;
        const size_t background = beginFrame();
        symbol(QRectF(x0() + pad, pad, 16, 20), name, VorixSymbols::boxSize(13), color(tint));
        text(x0() + pad + 24, pad, 20, title, titleFont, color(Role::textPrimary),
            width - 2 * pad - 24);
        m_y = pad + 20;
        // A detail of nothing but spaces adds no gap: the card is then 44 high, 12 and 20 and 12.
        if (!detail.trimmed().isEmpty()) {
            QString shown = detail.trimmed();
            // Caps the length before the text is laid out, so a very long detail costs no more
            // than 400 characters and the ellipsis.
            if (shown.size() > 400)
                shown = shown.left(400) + QStringLiteral("…");
            paragraph(
                x0() + pad, m_y + 6, width - 2 * pad, shown, font(12), color(Role::textMuted));
        }
        m_y += pad;
        const QRectF frame(x0(), 0, width, m_y);
        endFrame(background, frame, color(Role::surface), color(Role::borderSubtle), 10);
        m_layout->m_content = frame;
    }

    // Goes by the role and not by the item's kind, so an item other than a user message can still
    // be drawn as a bubble if its message has the user role.
    void message(const ChatMessageDisplay& message, const TranscriptRowContext& context)
    {
        if (message.role == ChatRole::user)
            userMessage(message, context);
        else
            leadingMessage(message, context);
    }

    void copyButton(qreal x, qreal y)
    {
        // Only notes the place; paint() draws the button on hover or as feedback. There is one per
        // row, and a second call would replace the first.
        m_layout->m_copyButton = QRectF(x, y, copyButtonSide, copyButtonSide);
    }

    // `piece`: the row's piece of a long message (UserMessagePieces), whose bubble goes on in the
    // rows of the other pieces: the first holds its top row and attachments, the last its bottom
    // edge and what stands under it, and each is as wide as the column so that they line up.
    void userMessage(const ChatMessageDisplay& message, const TranscriptRowContext& context,
        const ChatTranscriptItem::UserMessage* piece = nullptr)
    {
        // Leaves 80 free at the leading side: a row of 600 gives 480, one of 300 gives 220, and
        // one of 150 is held at 120.
        const qreal column = std::clamp<qreal>(m_width - userLeadingSpace, 120, userColumnMaxWidth);
        const qreal right = x0() + m_width;
        const qreal padX = 12, padY = 8, spacing = 6;
        const qreal innerMax = column - 2 * padX;
        const bool pieced = piece && piece->pieced();
        const bool first = !pieced || piece->pieceIndex == 0;
        const bool last = !pieced || !piece->morePieces;
        const QString stripped
            = pieced ? userPieceText(*piece) : TranscriptBody::strippingComments(message.body);

        // Measure first: the bubble is as wide as its widest content.
        const QFont timeFont = font(12);
        const QString time = ChatTimeText::text(message.createdAt, now());
        // The narrowest an unpieced bubble can be: its copy button, the gap and the time.
        const qreal topWidth = copyButtonSide + spacing + advance(timeFont, time);

        struct Thumb
        {
            QImage image;
            QSizeF size;
            QString label;
        };
        std::vector<Thumb> thumbs;
        QStringList chips;
        // Attachments belong to the first piece. The pictures at hand from composing come before
        // the stored records, which are asked only when there are none, so one attachment does not
        // show both as a picture and as a chip.
        const QList<ChatComposeAttachment> composed = context.composeAttachments && first
            ? context.composeAttachments(message.id)
            : QList<ChatComposeAttachment> {};
        const QList<ChatMessageAttachment> stored
            = composed.isEmpty() && first ? message.attachments() : QList<ChatMessageAttachment> {};
        for (const ChatComposeAttachment& attachment : composed) {
            const QSizeF bound(std::min<qreal>(thumbnailMaxWidth, innerMax), thumbnailMaxHeight);
            // Asks for twice the layout size, 400 by 480 for a bound of 200 by 240, which leaves
            // pixels to spare on dense displays.
            QImage image = ChatImageData::decode(attachment.imageDataURL, bound.toSize() * 2);
            QSizeF size;
            // An image that cannot be decoded stays null and is still listed, so it shows as an
            // "Image" placeholder instead of vanishing.
            if (!image.isNull())
                size = TranscriptRowLayout::thumbnailSize(QSizeF(image.size()), innerMax);
            thumbs.push_back({ std::move(image), size, composeAttachmentLabel(attachment.kind) });
        }
        for (const ChatMessageAttachment& attachment : stored)
            chips.append(TranscriptRowLayout::storedAttachmentLabel(attachment));
        const bool showsAttachments = !thumbs.empty() || !chips.isEmpty();
        // The body "[image]" is hidden when an attachment already shows what it stands for;
        // without one it is drawn as text, so the bubble is not left without content.
        const bool showsText = !(message.body == QStringLiteral("[image]") && showsAttachments);

        const QFont chipFont = font(11, QFont::Medium);
        const QFont placeholderFont = font(12, QFont::Medium);
        qreal contentWidth = pieced ? innerMax : topWidth;
        for (const Thumb& thumb : thumbs) {
            // The placeholder's width is added up again where it is drawn, and both sums have to
            // stay the same for it to fit the bubble.
            const qreal w = thumb.image.isNull() ? 12 + VorixSymbols::boxSize(14) + 6
                    + advance(placeholderFont, QStringLiteral("Image")) + 12
                                                 : thumb.size.width();
            contentWidth = std::max(contentWidth, w);
        }
        // Each chip adds a gap after itself, and the last gap is taken off below: chips of 90 and
        // 110 sum to 212 and count as 206. Without chips the result is -6, which the maximum
        // ignores.
        qreal chipsWidth = 0;
        for (const QString& chip : chips)
            chipsWidth += 8 + VorixSymbols::boxSize(11) + 4 + advance(chipFont, chip) + 8 + spacing;
        contentWidth = std::max(contentWidth, std::min(innerMax, chipsWidth - spacing));

        std::shared_ptr<TranscriptBody> bodyText;
        if (showsText) {
            bodyText = TranscriptBody::plain(stripped, bubbleStyle());
            // Laid out at the widest first, because the ideal width read next depends on it; the
            // width the body keeps is set further down.
            bodyText->setWidth(innerMax);
            contentWidth = std::max(contentWidth, bodyText->idealWidth());
        }
        contentWidth = std::min(contentWidth, innerMax);
        const qreal bubbleWidth = contentWidth + 2 * padX;
        const qreal bubbleLeft = right - bubbleWidth;
        const qreal contentRight = right - padX;

        // Holds the bubble's place below everything that follows. Its size is known only at the
        // end, so the index is kept for filling it in then.
        Element& bubble = add(Element::Kind::fill, QRectF());
        const size_t bubbleIndex = m_layout->m_elements.size() - 1;
        Q_UNUSED(bubble);
        // A later piece starts flush at the top, so its text follows on from the row above without
        // a gap.
        qreal y = first ? padY : 0;
        if (first) {
            // Top row: the copy button, then the time, at the trailing edge.
            const qreal timeWidth = advance(timeFont, time);
            // The time ends at the trailing edge and the button stands to its left, so the
            // button's place shifts with the length of the time.
            text(contentRight - timeWidth, y, copyButtonSide, time, timeFont,
                color(Role::textMuted));
            copyButton(contentRight - timeWidth - spacing - copyButtonSide, y);
            y += copyButtonSide;
        }

        if (!thumbs.empty()) {
            for (const Thumb& thumb : thumbs) {
                y += spacing;
                if (thumb.image.isNull()) {
                    const qreal w = 12 + VorixSymbols::boxSize(14) + 6
                        + advance(placeholderFont, QStringLiteral("Image")) + 12;
                    const QRectF box(contentRight - w, y, w, 10 + 18 + 10);
                    Element& fill = add(Element::Kind::fill, box);
                    fill.color = color(Role::surface);
                    symbol(
                        QRectF(box.left() + 12, box.top(), VorixSymbols::boxSize(14), box.height()),
                        QStringLiteral("photo"), VorixSymbols::boxSize(14), color(Role::textMuted));
                    text(box.left() + 12 + VorixSymbols::boxSize(14) + 6, box.top(), box.height(),
                        QStringLiteral("Image"), placeholderFont, color(Role::textMuted));
                    y += box.height();
                } else {
                    const QRectF box(contentRight - thumb.size.width(), y, thumb.size.width(),
                        thumb.size.height());
                    Element& image = add(Element::Kind::image, box);
                    // The picture keeps its decoded pixels and is scaled when painted, where it is
                    // also cut to the rounded corners.
                    image.image = QPixmap::fromImage(thumb.image);
                    image.radius = 8;
                    image.color = color(Role::borderSubtle);
                    y += box.height();
                }
            }
        } else if (!chips.isEmpty()) {
            y += spacing;
            const qreal chipHeight = 4 + lineHeight(chipFont) + 4;
            qreal x = contentRight;
            // Chips flow right to left and wrap when the bubble is narrow.
            for (const QString& chip : chips) {
                const qreal w = 8 + VorixSymbols::boxSize(11) + 4 + advance(chipFont, chip) + 8;
                // Wraps a chip that would pass the leading edge, unless it is the first on its
                // line. With the right edge at 500 and a content width of 206, a chip of 90 ends
                // at 410, the next starts from 404, and a width of 110 reaches 294, just on the
                // edge. The half pixel absorbs rounding.
                if (x - w < contentRight - contentWidth - 0.5 && x < contentRight) {
                    x = contentRight;
                    y += chipHeight + spacing;
                }
                const QRectF box(x - w, y, w, chipHeight);
                Element& fill = add(Element::Kind::fill, box);
                fill.color = color(Role::surface);
                fill.radius = 6;
                symbol(QRectF(box.left() + 8, box.top(), VorixSymbols::boxSize(11), chipHeight),
                    QStringLiteral("photo"), VorixSymbols::boxSize(11), color(Role::textMuted));
                text(box.left() + 8 + VorixSymbols::boxSize(11) + 4, box.top(), chipHeight, chip,
                    chipFont, color(Role::textMuted));
                x -= w + spacing;
            }
            // The loop moves down only when a line wraps, so the height of the last line is added
            // here.
            y += chipHeight;
        }
        if (bodyText) {
            if (first)
                y += spacing;
            // The spare pixel keeps a text from wrapping at exactly its own ideal width. A piece
            // takes the whole column so that its lines start where those of the neighbouring
            // pieces do.
            const qreal textWidth
                = pieced ? innerMax : std::min(innerMax, bodyText->idealWidth() + 1);
            // The height is read after this second width, as the first was for measuring only.
            bodyText->setWidth(textWidth);
            const qreal h = bodyText->height();
            Element& element
                = add(Element::Kind::body, QRectF(contentRight - textWidth, y, textWidth, h));
            element.body = std::move(bodyText);
            y += h;
        }
        if (last)
            y += padY;
        // Fetched again by index, as the elements added since may have moved the vector's
        // contents.
        Element& fill = m_layout->m_elements[bubbleIndex];
        constexpr qreal radius = 10;
        // Where the bubble goes on above or below, its rounded corners stand beyond the row.
        const qreal above = first ? 0 : 2 * radius;
        const qreal below = last ? 0 : 2 * radius;
        // A middle piece 300 high is drawn from -20 to 320 and clipped to 0 to 300, so both pairs
        // of rounded corners fall outside and its sides run straight into the neighbouring rows.
        fill.rect = QRectF(bubbleLeft, -above, bubbleWidth, y + above + below);
        if (!first || !last)
            fill.clip = QRectF(bubbleLeft, 0, bubbleWidth, y);
        fill.color = color(Role::surfaceMuted);
        fill.radius = radius;
        // The content box is the whole column even when the bubble is narrower.
        m_layout->m_content = QRectF(right - column, 0, column, y);
        if (!last) {
            m_y = y;
            return;
        }
        // The spinner stands under the bubble and adds 20 to the row, 4 and 16, which
        // estimateHeight() counts as well. It lies outside the content box set above.
        if (message.isStreaming) {
            y += 4;
            add(Element::Kind::spinner, QRectF(right - 16, y, 16, 16)).color
                = color(Role::textMuted);
            animate(QRectF(right - 16, y, 16, 16));
            y += 16;
        }
        m_y = y;
    }

    void leadingMessage(const ChatMessageDisplay& message, const TranscriptRowContext& context)
    {
        // Leaves 32 free at the trailing side: a row of 600 gives 568, and the column stays
        // between 120 and 670.
        const qreal column
            = std::clamp<qreal>(m_width - leadingTrailingSpace, 120, leadingColumnMaxWidth);
        const qreal spacing = 8;
        // Header: dot, role, model, time, streaming label, then the copy button at the end.
        const QFont label = font(12, QFont::Medium);
        Element& dot = add(Element::Kind::fill, QRectF(x0(), (headerHeight - 8) / 2, 8, 8));
        dot.color = color(roleDotColor(message.role));
        dot.radius = 4;
        qreal x = x0() + 16;
        // The header's texts end 8 before the copy button: in a column of 670 they have 640.
        const qreal textRoom = column - copyButtonSide - 8;
        // Adds one text to the header and moves the cursor on. An empty value leaves no gap
        // behind, and once the room is used up later parts are dropped whole.
        auto part = [&](const QString& value, const QFont& f) {
            if (value.isEmpty() || x - x0() >= textRoom)
                return;
            x += text(x, 0, headerHeight, value, f, color(Role::textMuted), textRoom - (x - x0()))
                + 8;
        };
        part(roleLabel(message.role), label);
        if (auto model = messageModelLabel(message, context.modelDisplayNames))
            part(*model, label);
        part(ChatTimeText::text(message.createdAt, now()), font(12));
        if (message.isStreaming)
            part(VorixL10n::text(message.streamingPhase == StreamingPhase::streaming
                         ? Key::chatStreamStreamingLabel
                         : Key::chatStreamThinkingLabel),
                font(11));
        copyButton(x0() + column - copyButtonSide, 0);
        qreal y = headerHeight;

        if (message.streamingToolLabel && !message.streamingToolLabel->isEmpty()) {
            y += spacing;
            const QFont f = font(11, QFont::Medium);
            // The chip has 10 on each side of its text and is no wider than the column, in which
            // case the text is cut.
            const qreal w = std::min(column, advance(f, *message.streamingToolLabel) + 20);
            Element& chip = add(Element::Kind::fill, QRectF(x0(), y, w, 20));
            chip.color = color(Role::purpleMuted);
            chip.radius = 10;
            text(x0() + 10, y, 20, *message.streamingToolLabel, f, color(Role::purple), w - 20);
            y += 20;
        }
        // The pulsing bar stands in for a reply that has no text yet. It needs the thinking phase;
        // in the streaming phase with an empty body neither the bar nor a text is drawn.
        if (message.isStreaming && message.streamingPhase == StreamingPhase::thinking
            && message.body.isEmpty()) {
            y += spacing;
            pulse(QRectF(x0(), y, std::min<qreal>(220, column), 12), color(Role::textMuted, 0.35),
                6, 0.25, 0.65);
            y += 12;
        } else if (!message.body.isEmpty()) {
            y += spacing;
            // The message's id goes along with its markdown, unlike the reasoning and the
            // summaries, which are shown as written.
            body(TranscriptBody::strippingComments(message.body), message.id, bodyStyle(), x0(), y,
                column);
            y = m_y;
        }
        if (const std::optional<QString> reasoning = message.reasoningText()) {
            y += spacing;
            // The brain pulses only while the message streams and reasoning is arriving, so it
            // comes to rest when either ends.
            const bool live = message.isStreaming && !message.liveReasoning.isEmpty();
            reasoningSection(y, column, *reasoning, live, m_state.expanded);
            y = m_y;
        }
        if (message.isInterrupted()) {
            // The footer stands a little further off than the other parts, 12 instead of 8.
            y += spacing + 4;
            symbol(QRectF(x0(), y, 14, 18), QStringLiteral("exclamationmark.circle.fill"),
                VorixSymbols::boxSize(11), color(Role::warning));
            text(x0() + 20, y, 18, VorixL10n::text(Key::chatMessageInterruptedFooter),
                font(11, QFont::Normal, true), color(Role::textMuted), column - 20);
            y += 18;
        }
        m_layout->m_content = QRectF(x0(), 0, column, y);
        m_y = y;
    }

    std::unique_ptr<TranscriptRowLayout> m_layout;
    qreal m_width;
    const TranscriptRowContext& m_context;
    const TranscriptRowViewState& m_state;
    // The bottom of what has been laid out so far. Methods that work with a local y have to store
    // it back here, because build() takes the row's height from it.
    qreal m_y = 0;
};

TranscriptRowLayout::~TranscriptRowLayout() = default;

std::unique_ptr<TranscriptRowLayout> TranscriptRowLayout::make(const ChatTranscriptEntry& entry,
    int width, const TranscriptRowContext& context, const TranscriptRowViewState& state)
{
    std::unique_ptr<TranscriptRowLayout> layout
        = TranscriptRowBuilder(width, context, state).build(entry);
    // Done after building, when the element order is final. The list holds indexes into the
    // elements, so body 0 is the first body added, and paint() can find a body's number from its
    // element's index.
    for (int i = 0; i < int(layout->m_elements.size()); ++i)
        if (layout->m_elements[size_t(i)].kind == Element::Kind::body)
            layout->m_bodies.push_back(i);
    return layout;
}

TranscriptBody* TranscriptRowLayout::body(int index) const
{
    // An index out of range gives null, so callers can pass on the -1 of bodyAt() unchecked as
    // long as they test the result.
    if (index < 0 || index >= bodyCount())
        return nullptr;
    // The body stays owned by its element, so the pointer should not be kept beyond the layout.
    return m_elements[size_t(m_bodies[size_t(index)])].body.get();
}

QRectF TranscriptRowLayout::bodyRect(int index) const
{
    if (index < 0 || index >= bodyCount())
        return {};
    return m_elements[size_t(m_bodies[size_t(index)])].rect;
}

int TranscriptRowLayout::bodyAt(const QPointF& point) const
{
    // Gives -1 between bodies and beside them; nearestBody() is the one that still answers there.
    for (int i = 0; i < bodyCount(); ++i)
        if (bodyRect(i).contains(point))
            return i;
    return -1;
}

int TranscriptRowLayout::nearestBody(const QPointF& point) const
{
    // Bodies stand one below the other: the last one that starts above the point, else the first.
    int nearest = bodyCount() > 0 ? 0 : -1;
    // With bodies that start at 30 and 200, a point at 150 belongs to the first, one at 250 to the
    // second, and one at 10 falls back to the first. Without any body the answer is -1.
    for (int i = 0; i < bodyCount(); ++i)
        if (bodyRect(i).top() <= point.y())
            nearest = i;
    return nearest;
}

const TranscriptRowLayout::Region* TranscriptRowLayout::regionAt(const QPointF& point) const
{
    for (const Region& region : m_regions)
        if (region.rect.contains(point))
            return &region;
    return nullptr;
}

QRectF TranscriptRowLayout::chevronRect() const
{
    // The first element marked as a disclosure is the card's own chevron; a row without one gives
    // an empty rectangle.
    for (const Element& element : m_elements)
        if (element.disclosure)
            return element.rect;
    return {};
}

bool TranscriptRowLayout::hasDisclosure() const
{
    return std::any_of(m_regions.begin(), m_regions.end(),
        [](const Region& region) { return region.action == Action::toggleExpanded; });
}

// Guesses a height from character counts without building a layout, which keeps it cheap for rows
// that have not been laid out. The numbers mirror the builder's paddings, so a change of spacing
// there should be followed here.
int TranscriptRowLayout::estimateHeight(const ChatTranscriptEntry& entry, int width)
{
    // Average advance and line height of the body fonts, measured once.
    static const QFontMetricsF body(VorixFont::system(15));
    static const QFontMetricsF bubble(VorixFont::system(16));
    static const qreal bodyChar = body.averageCharWidth();
    static const qreal bubbleChar = bubble.averageCharWidth();
    const qreal inner = std::max(120, width - 2 * sideInset);
    auto textHeight = [](QStringView text, qreal columnWidth, qreal charWidth, qreal line) {
        if (text.isEmpty())
            return 0.0;
        // At least one character to a line, which keeps the division sound in a column narrower
        // than a letter.
        const qreal perLine = std::max(1.0, std::floor(columnWidth / charWidth));
        qreal lines = 0;
        // Line by line, without a list of them: a reply may have millions.
        for (qsizetype from = 0;;) {
            const qsizetype end = text.indexOf(u'\n', from);
            const qsizetype length = (end < 0 ? text.size() : end) - from;
            lines += std::max(1.0, std::ceil(qreal(length) / perLine));
            if (end < 0)
                break;
            from = end + 1;
        }
        return lines * line;
    };
    const ChatTranscriptItem& item = entry.item;
    using Kind = ChatTranscriptItem::Kind;
    const ChatMessageDisplay* message = item.message();
    switch (item.kind()) {
    case Kind::userMessage: {
        const qreal column = std::clamp<qreal>(inner - userLeadingSpace, 120, userColumnMaxWidth);
        const auto* user = item.as<ChatTranscriptItem::UserMessage>();
        if (user->pieced()) {
            // A piece of a long message: its own text, the top row on the first, the bottom edge
            // on the last.
            return int((user->pieceIndex == 0 ? 8 + 22 + 6 : 0)
                + textHeight(user->textView(), column - 24, bubbleChar, bubble.height() + 4)
                + (user->morePieces ? 0 : 8 + (message->isStreaming ? 20 : 0)));
        }
        // The top is the padding of 8, the copy button's row of 22 and the gap of 6; the bottom
        // padding and the spinner's 20 come after the text. Attachments are not part of the guess.
        return int(8 + 22 + 6
            + textHeight(message->body, column - 24, bubbleChar, bubble.height() + 4) + 8
            + (message->isStreaming ? 20 : 0));
    }
    case Kind::systemMessage: {
        const qreal column
            = std::clamp<qreal>(inner - leadingTrailingSpace, 120, leadingColumnMaxWidth);
        // The gap of 8 below the header exists only when there is a body.
        return int(headerHeight + (message->body.isEmpty() ? 0 : 8)
            + textHeight(message->body, column, bodyChar, body.height()));
    }
    case Kind::assistantTextSegment: {
        const auto* segment = item.as<ChatTranscriptItem::AssistantTextSegment>();
        const qreal column = std::min<qreal>(leadingColumnMaxWidth, inner);
        // A piece of a long text is guessed from its size and the lines counted as it was cut
        // (or a line every 80 characters): a reply of megabytes has thousands of pieces.
        if (segment->to >= 0) {
            // With 4000 characters in 50 counted lines and 100 characters to a line, the guess is
            // 50 plus 40, so 90 lines. Adding the two allows for wrapping without going through
            // the text.
            const qreal size = qreal(segment->textView().size());
            const qreal lines = segment->lines >= 0 ? segment->lines : size / 80;
            return int(
                (lines + size / std::max(1.0, std::floor(column / bodyChar))) * body.height());
        }
        return int(textHeight(segment->textView(), column, bodyChar, body.height()));
    }
    case Kind::taskReportCard:
    case Kind::continuationCard:
    case Kind::continuationBurstFailedNotice:
    case Kind::workingMemoryCard:
        // A flat guess: the height of a card depends on its parsed content and on whether it is
        // open, neither of which is looked at here.
        return 80;
    default:
        return 20;
    }
}

namespace {

// The width a row is laid out at to be read when the list has no layout of it.
constexpr int readingWidth = 760;

// A message's text in its row's accessible name: its first line, cut at a word when it runs on,
// with an ellipsis when more follows.
QString accessibleFirstLine(const QString& text)
{
    constexpr qsizetype longest = 160;
    const QString whole = text.trimmed();
    const qsizetype newline = whole.indexOf(QLatin1Char('\n'));
    QString line = newline < 0 ? whole : whole.left(newline).trimmed();
    if (line.size() > longest) {
        line.truncate(longest);
        const qsizetype space = line.lastIndexOf(QLatin1Char(' '));
        // Goes back to the last space only if that keeps more than 80 characters. Otherwise the
        // cut stays at 160, so one very long word does not shrink the line to a stub.
        if (space > longest / 2)
            line.truncate(space);
    }
    // Compares with the trimmed text, so spaces or newlines around a one-line message do not earn
    // an ellipsis.
    if (line.size() < whole.size())
        line += QChar(0x2026);
    return line;
}

} // namespace

// The layout may be null: text that has to be rendered is then laid out or parsed on the spot, and
// a card counts as closed, so its details stay unread. With wholeText, message bodies come in full
// instead of as their first line.
QString TranscriptRowLayout::accessibleName(const ChatTranscriptEntry& entry,
    const TranscriptRowContext& context, const TranscriptRowLayout* layout, bool wholeText)
{
    const ChatTranscriptItem& item = entry.item;
    using Kind = ChatTranscriptItem::Kind;
    const auto nowDate
        = [&context] { return context.now ? context.now() : QDateTime::currentDateTime(); };
    // A screen reader reads the text as shown, not its markdown: "EMEA is 2.1%", never
    // "EMEA is **2.1%**". The row's own body serves when it is laid out.
    const auto shown
        = [wholeText](const QString& text) { return wholeText ? text : accessibleFirstLine(text); };
    // `markdown`: the text to render; none for a piece of a long text, built from its parse.
    const auto rendered = [&](const QString* markdown) {
        // Answers before any layout is made, as an empty text would have nothing to read.
        if (markdown && markdown->isEmpty())
            return QString();
        // The cheapest source comes first: the body already laid out, then a row built just for a
        // cut piece, whose text has to come from its parse, and otherwise a parse of the markdown
        // without a row around it.
        if (wholeText) {
            if (layout && layout->bodyCount() > 0)
                return layout->body(0)->text();
            if (!markdown) {
                const auto made = make(entry, readingWidth, context);
                return made->bodyCount() > 0 ? made->body(0)->text() : QString();
            }
            return TranscriptBody::markdown(*markdown, {}, bodyStyle())->text();
        }
        // The name's first line reads as the text does for assistive technology (list markers,
        // formulas without their dollar signs), not as the copied text does.
        std::unique_ptr<TranscriptRowLayout> made;
        const TranscriptRowLayout* reading = layout;
        if (!reading || reading->bodyCount() == 0) {
            made = make(entry, readingWidth, context);
            // The local owner has to live as long as this pointer is used, so it is declared
            // outside the branch.
            reading = made.get();
        }
        // A row that lays out no body still gets a name, from the first line of its markdown as
        // written.
        if (reading->bodyCount() == 0)
            return markdown ? shown(*markdown) : QString();
        return shown(TranscriptReadingText::of(*reading, {}).text());
    };
    // Read from the layout, so the name tells the details of the state that is on screen.
    const bool expanded = layout && layout->m_expanded;
    // `piece`: a piece of a long user message, which names its own text.
    auto messageName = [&](const ChatMessageDisplay& message, const QMap<QString, QString>& names,
                           const ChatTranscriptItem::UserMessage* piece = nullptr) {
        const QString body = piece && piece->pieced()
            ? userPieceText(*piece)
            : TranscriptBody::strippingComments(message.body);
        // Messages that are not the user's are named by role, model and rendered text, and
        // joinVisible() drops whichever is empty.
        if (message.role != ChatRole::user)
            return joinVisible({ roleLabel(message.role),
                messageModelLabel(message, names).value_or(QString()), rendered(&body) });
        // The user's own words as written, with who wrote them, when, and what was attached.
        QStringList parts { VorixL10n::text(Key::chatRoleYou),
            ChatTimeText::text(message.createdAt, nowDate()), shown(body) };
        // The same precedence as in the bubble: stored attachments are named only when no composed
        // ones are at hand.
        const QList<ChatComposeAttachment> composed = context.composeAttachments
            ? context.composeAttachments(message.id)
            : QList<ChatComposeAttachment> {};
        for (const ChatComposeAttachment& attachment : composed)
            parts.append(composeAttachmentLabel(attachment.kind));
        if (composed.isEmpty())
            for (const ChatMessageAttachment& attachment : message.attachments())
                parts.append(QStringLiteral("Attached image, ") + attachment.mime);
        return joinVisible(parts);
    };
    switch (item.kind()) {
    case Kind::userMessage: {
        const auto* user = item.as<ChatTranscriptItem::UserMessage>();
        // A piece of a long message after the first says that it goes on with the message.
        if (user->pieced() && user->pieceIndex > 0) {
            const QString text = userPieceText(*user);
            // In full, the piece is returned bare, so no "continued" label ends up in the middle
            // of the message's text.
            return wholeText
                ? text
                : joinVisible({ VorixL10n::text(Key::chatMessageContinued), shown(text) });
        }
        return messageName(*item.message(), context.modelDisplayNames, user);
    }
    case Kind::systemMessage:
        return messageName(*item.message(), context.modelDisplayNames);
    case Kind::workingMemoryCard:
        // The empty name map matches plainContext(), with which this fallback is drawn.
        if (workingMemoryFallsBack(*item.message()))
            return messageName(*item.message(), {});
        return ContinuationCardParser::workingMemoryItem(*item.message())->content;
    case Kind::assistantTextSegment: {
        const auto* segment = item.as<ChatTranscriptItem::AssistantTextSegment>();
        const QString markdown = TranscriptBody::strippingComments(segment->text());
        // A segment that is cut or still shown plain passes no markdown, which makes rendered()
        // read the row as it is laid out instead of parsing the raw text.
        const QString text = !segment->packed.isEmpty() || segment->plain ? rendered(nullptr)
                                                                          : rendered(&markdown);
        // A piece of a long reply after the first says that it goes on with the reply.
        if (segment->pieceIndex > 0 && !wholeText)
            return joinVisible({ VorixL10n::text(Key::chatMessageContinued), text });
        return text;
    }
    case Kind::assistantThinkingSegment:
        return VorixL10n::text(Key::chatMessageReasoning);
    case Kind::assistantTurnHeader: {
        const auto* header = item.as<ChatTranscriptItem::AssistantTurnHeader>();
        return joinVisible({ VorixL10n::text(Key::chatRoleAssistant),
            turnModelLabel(header->modelDisplayName, context.modelDisplayNames).value_or(QString()),
            ChatTimeText::text(header->startedAt, nowDate()) });
    }
    case Kind::hiddenIndicator:
        return VorixL10n::text(Key::chatHiddenMessages,
            { { u"count",
                QString::number(item.as<ChatTranscriptItem::HiddenIndicator>()->count) } });
    case Kind::assistantLiveActivity: {
        const auto* live = item.as<ChatTranscriptItem::AssistantLiveActivity>();
        return ChatRowTexts::liveActivity(live->phase, live->toolLabel, live->progressLabel).text;
    }
    case Kind::toolGroup: {
        // The count and the tools it names, as the card shows them.
        const ToolGroupSummary& group = item.as<ChatTranscriptItem::ToolGroup>()->summary;
        return joinVisible({ group.headline(),
            ToolDisplayLabels::labelsForGroup(group).join(QStringLiteral(", ")) });
    }
    case Kind::taskReportCard:
        return ChatRowTexts::taskAccessibleSummary(
            TaskReportParser::parse(*item.message()), expanded);
    case Kind::continuationCard: {
        // Its title and summary, then its chips and, open, its description and what it is to
        // focus on.
        const ContinuationCardData card = ContinuationCardParser::parse(*item.message(), false);
        QStringList parts { card.title + QStringLiteral(": ") + card.summary, card.triggerLabel,
            card.kindLabel.value_or(QString()),
            card.noSelfPauseChip ? QStringLiteral("Do not pause") : QString() };
        // An empty description can be appended here, since joinVisible() leaves it out again.
        if (expanded && card.description)
            parts.append(*card.description);
        if (expanded && card.focus && !card.focus->isEmpty())
            parts.append(VorixL10n::text(Key::chatContinuationFocusLabel) + QStringLiteral(" ")
                + *card.focus);
        return joinVisible(parts);
    }
    case Kind::continuationBurstFailedNotice: {
        const ChatMessageDisplay& notice = *item.message();
        const auto facts = ChatRowTexts::burstFailedFacts(notice.metadata, notice.body);
        // As it reads on screen: its title, the chips beside it (how many failed in a row, when
        // it tries again), then the error.
        return joinVisible({ QStringLiteral("Continuation burst failed"),
            ChatRowTexts::failureChipText(facts.consecutiveFailures).value_or(QString()),
            ChatRowTexts::retryText(facts.cooldownSeconds).value_or(QString()),
            facts.errorType + QStringLiteral(": ") + facts.errorMessage });
    }
    }
    return {};
}

QString TranscriptRowLayout::rowsJoin(
    const ChatTranscriptEntry& above, const ChatTranscriptEntry& below)
{
    const auto* upper = above.item.as<ChatTranscriptItem::UserMessage>();
    const auto* lower = below.item.as<ChatTranscriptItem::UserMessage>();
    // All of these must hold for two rows to be one message: the upper piece goes on, the lower
    // has the next index, and the message is the same. The join is a newline if drawing dropped
    // the break at the piece's end and nothing if the cut fell inside a line. Other neighbours are
    // parted by an empty line.
    if (upper && lower && upper->morePieces && lower->pieceIndex == upper->pieceIndex + 1
        && upper->message->id == lower->message->id)
        return userPieceText(*upper).size() < upper->textView().size() ? QStringLiteral("\n")
                                                                       : QString();
    return QStringLiteral("\n\n");
}

int TranscriptRowLayout::gapBelow(const ChatTranscriptEntry& entry)
{
    // The pieces of one long text sit as close as the blocks of one document.
    const auto* segment = entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
    const auto* user = entry.item.as<ChatTranscriptItem::UserMessage>();
    // The last piece gets the ordinary spacing again, since nothing follows it in its text.
    return (segment && segment->morePieces) || (user && user->morePieces) ? 0 : rowSpacing;
}

std::optional<QString> TranscriptRowLayout::copyText(const ChatTranscriptEntry& entry)
{
    const ChatTranscriptItem& item = entry.item;
    using Kind = ChatTranscriptItem::Kind;
    // No value means that the row has nothing to copy, which is not the same as an empty text.
    switch (item.kind()) {
    case Kind::userMessage:
    case Kind::systemMessage:
        return TranscriptBody::strippingComments(item.message()->body);
    case Kind::workingMemoryCard:
        // Only the fallback, drawn as an ordinary message, has text to copy; the card itself gives
        // no value.
        if (workingMemoryFallsBack(*item.message()))
            return TranscriptBody::strippingComments(item.message()->body);
        return std::nullopt;
    case Kind::assistantTextSegment: {
        const auto* segment = item.as<ChatTranscriptItem::AssistantTextSegment>();
        // An empty piece in a longer text returns an empty string and so still counts as part of
        // what can be copied, while a segment that is empty all by itself gives no value.
        if (segment->textView().isEmpty())
            return segment->morePieces || segment->pieceIndex > 0 ? std::optional(QString())
                                                                  : std::nullopt;
        return TranscriptBody::strippingComments(segment->text());
    }
    case Kind::assistantThinkingSegment: {
        // Painted text cannot be selected: the row's menu copies the reasoning instead.
        const QString& text = item.as<ChatTranscriptItem::AssistantThinkingSegment>()->text;
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    default:
        return std::nullopt;
    }
}

namespace {

// A one-pixel rounded outline, inset so it falls on whole pixels.
void stroke(QPainter& painter, const QRectF& rect, const QColor& color, qreal radius)
{
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The opacity an element paints with now: its pulse's, or full for a steady element.
qreal opacityNow(const TranscriptRowLayout::Element& element, qreal phase)
{
    // A steady element leaves the upper value at 0 and is painted in full whatever the phase.
    if (element.pulseUpper <= 0)
        return 1;
    return CoreAnimationPulse::opacityAt(phase, { element.pulseLower, element.pulseUpper });
}

} // namespace

namespace {
// How far a text's drawing may reach beyond the box of its line.
constexpr qreal clipOverhang = 32;
} // namespace

qreal TranscriptRowLayout::takeUnchangedHeight() const
{
    // Rows that draw more than one body of text answer 0, so none of their height is taken as
    // unchanged.
    if (!m_textOnly || m_bodies.size() != 1)
        return 0;
    const Element& text = m_elements[size_t(m_bodies.front())];
    // The body answers in its own coordinates, and adding its top turns that into the row's.
    return text.rect.top() + text.body->takeChangedTop();
}

void TranscriptRowLayout::paint(QPainter& painter, const TranscriptRowPaintState& state) const
{
    // The list is painted front to back, so an element covers those added before it; that is why
    // frames add their background first.
    for (const Element& element : m_elements) {
        switch (element.kind) {
        case Element::Kind::fill:
            // Set for the pieces of a long bubble. The clip narrows whatever clip the painter
            // already has, and the saved state brings that one back.
            if (!element.clip.isNull()) {
                painter.save();
                painter.setClipRect(element.clip, Qt::IntersectClip);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(element.color);
            painter.setOpacity(opacityNow(element, state.pulsePhase));
            if (element.radius > 0)
                painter.drawRoundedRect(element.rect, element.radius, element.radius);
            else
                painter.fillRect(element.rect, element.color);
            // The painter is shared with the elements that follow, so a pulse must not leave its
            // opacity behind.
            painter.setOpacity(1);
            if (!element.clip.isNull())
                painter.restore();
            break;
        case Element::Kind::outline:
            stroke(painter, element.rect, element.color, element.radius);
            break;
        case Element::Kind::text:
            painter.setFont(element.font);
            painter.setPen(element.color);
            EmojiLineText::draw(painter, element.rect, element.flags, element.text);
            break;
        case Element::Kind::body: {
            painter.save();
            painter.translate(element.rect.topLeft());
            TranscriptBodyDrawState bodyState;
            if (state.bodyState) {
                // The element's index in the vector is looked up among the bodies to get its
                // number, as the callback speaks of body 0, 1 and so on. The search succeeds
                // because make() lists every body element.
                const auto found = std::find(
                    m_bodies.begin(), m_bodies.end(), int(&element - m_elements.data()));
                state.bodyState(int(found - m_bodies.begin()), bodyState);
            }
            // Only what the painter lets through is drawn: a long text repainted in part does
            // not lay out and shape the lines it would not show. Lines just outside still are,
            // for the glyphs and formulas that reach beyond their line's box.
            QRectF clip(QPointF(0, 0), element.rect.size());
            // The painter is already moved to the body's corner, so its clip comes back in body
            // coordinates. A repaint of 500 to 600 draws from 468 to 632, cut to the body's own
            // box.
            if (painter.hasClipping())
                clip = clip.intersected(
                    painter.clipBoundingRect().adjusted(0, -clipOverhang, 0, clipOverhang));
            if (!clip.isEmpty())
                element.body->draw(painter, clip, bodyState);
            painter.restore();
            break;
        }
        case Element::Kind::symbol:
            painter.setOpacity(opacityNow(element, state.pulsePhase));
            if (element.disclosure) {
                // A quarter turn, eased in and out, towards the state the row is in now.
                const qreal turn
                    = QEasingCurve(QEasingCurve::InOutQuad)
                          .valueForProgress(std::clamp<qreal>(state.disclosureTurn, 0, 1));
                // While opening, the angle goes from 0 to 90 as the turn goes from 0 to 1; while
                // closing, from 90 back to 0. A row at rest needs a turn of 1 to show its true
                // state.
                const qreal angle = 90 * (element.open ? turn : 1 - turn);
                painter.save();
                // Moved to the centre and back, so the chevron turns about its own middle and not
                // about the row's corner.
                painter.translate(element.rect.center());
                painter.rotate(angle);
                painter.translate(-element.rect.center());
                VorixSymbols::paint(
                    &painter, element.rect, element.text, element.symbolSize, element.color);
                painter.restore();
            } else {
                VorixSymbols::paint(
                    &painter, element.rect, element.text, element.symbolSize, element.color);
            }
            painter.setOpacity(1);
            break;
        case Element::Kind::image: {
            painter.save();
            QPainterPath path;
            path.addRoundedRect(element.rect, element.radius, element.radius);
            painter.setClipPath(path, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(element.rect, element.image, QRectF(element.image.rect()));
            painter.restore();
            // Drawn after the clip is lifted, because the rounded clip would shave the outline
            // along the corners.
            stroke(painter, element.rect, element.color, element.radius);
            break;
        }
        case Element::Kind::spinner:
            VorixSpinner::paint(&painter, element.rect, state.spinnerAngle, element.color);
            break;
        case Element::Kind::progress: {
            // An indeterminate bar: a third of the track sweeps across it once per cycle.
            const QRectF& track = element.rect;
            const qreal radius = track.height() / 2;
            painter.setPen(Qt::NoPen);
            QColor faint = element.color;
            // The track is the same colour at a fifth of full opacity, under the sweep.
            faint.setAlphaF(0.2);
            painter.setBrush(faint);
            painter.drawRoundedRect(track, radius, radius);
            const qreal length = track.width() / 3;
            // On a track of 300 that starts at 0 the sweep is 100 long. It begins at -100, hidden
            // to the left, is centred from 100 to 200 at half the cycle and leaves at 300, so the
            // jump back to the start is not seen.
            const qreal left = track.left() - length + (track.width() + length) * state.pulsePhase;
            const QRectF sweep
                = QRectF(left, track.top(), length, track.height()).intersected(track);
            painter.setBrush(element.color);
            // At both ends of the cycle nothing of the sweep lies within the track.
            if (!sweep.isEmpty())
                painter.drawRoundedRect(sweep, radius, radius);
            break;
        }
        }
    }
    // Comes after all elements, so the button stays visible over a text that runs beneath it.
    // Feedback shows the checkmark even when the pointer has left the row.
    if (!m_copyButton.isEmpty() && (state.hovered || state.copyFeedback)) {
        VorixSymbols::paint(&painter, m_copyButton,
            state.copyFeedback ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
            VorixSymbols::boxSize(11),
            VorixTheme::color(state.copyFeedback ? Role::success : Role::textMuted),
            VorixSymbols::Weight::medium);
    }
}
