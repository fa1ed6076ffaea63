#include "TranscriptRowLayout.h"

#include "ChatImageData.h"
#include "ChatRowTexts.h"
#include "ChatTimeText.h"
#include "TranscriptBody.h"

#include "Core/Chat/ChatTranscriptItem.h"
#include "Core/Chat/ContinuationCardParser.h"
#include "Core/Chat/TaskReportParser.h"
#include "Core/LocalAgent/ToolDisplayLabels.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixSpinner.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

using Role = VorixTheme::ColorRole;
using Key = VorixL10n::Key;
using Element = TranscriptRowLayout::Element;

namespace {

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

qreal advance(const QFont& f, const QString& text)
{
    return std::ceil(QFontMetricsF(f).horizontalAdvance(text));
}

qreal lineHeight(const QFont& f) { return std::ceil(QFontMetricsF(f).height()); }

TranscriptBody::Style bodyStyle() { return { font(15), color(Role::textBody), 0 }; }

TranscriptBody::Style bubbleStyle() { return { font(16), color(Role::text, 0.85), 4 }; }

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
    return !ContinuationCardParser::workingMemoryItem(message).has_value();
}

// What the message row of a working-memory fallback sees: none of the column's inputs.
TranscriptRowContext plainContext(const TranscriptRowContext& context)
{
    return { {}, {}, context.now };
}

} // namespace

// Lays out one row into its elements. Coordinates are the row's, with the list's side inset.
class TranscriptRowBuilder
{
public:
    TranscriptRowBuilder(int width, const TranscriptRowContext& context)
        : m_layout(new TranscriptRowLayout)
        , m_width(std::max(120, width - 2 * TranscriptRowLayout::sideInset))
        , m_context(context)
    {
    }

    std::unique_ptr<TranscriptRowLayout> build(const ChatTranscriptEntry& entry)
    {
        const ChatTranscriptItem& item = entry.item;
        using Kind = ChatTranscriptItem::Kind;
        switch (item.kind()) {
        case Kind::userMessage:
            message(item.as<ChatTranscriptItem::UserMessage>()->message, m_context);
            break;
        case Kind::systemMessage:
            message(item.as<ChatTranscriptItem::SystemMessage>()->message, m_context);
            break;
        case Kind::workingMemoryCard: {
            const ChatMessageDisplay& wm
                = item.as<ChatTranscriptItem::WorkingMemoryCard>()->message;
            if (workingMemoryFallsBack(wm))
                message(wm, plainContext(m_context));
            else
                card(QStringLiteral("doc.text"), Role::accent,
                    ContinuationCardParser::workingMemoryItem(wm)->content, {});
            break;
        }
        case Kind::assistantTextSegment: {
            const auto* segment = item.as<ChatTranscriptItem::AssistantTextSegment>();
            const qreal width = std::min(leadingColumnMaxWidth, m_width);
            body(segment->text, entry.id, bodyStyle(), x0(), 0, width);
            m_layout->m_content = QRectF(x0(), 0, width, m_y);
            break;
        }
        case Kind::assistantThinkingSegment:
            reasoningHeader();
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
                TaskReportParser::parse(item.as<ChatTranscriptItem::TaskReportCard>()->message));
            break;
        case Kind::continuationCard: {
            const ContinuationCardData data = ContinuationCardParser::parse(
                item.as<ChatTranscriptItem::ContinuationCard>()->message, false);
            card(QStringLiteral("sparkles"), Role::purple, data.title, data.summary);
            break;
        }
        case Kind::continuationBurstFailedNotice: {
            const ChatMessageDisplay& notice
                = *item.as<ChatTranscriptItem::ContinuationBurstFailedNotice>()->message;
            burstFailed(ChatRowTexts::burstFailedFacts(notice.metadata, notice.body));
            break;
        }
        }
        m_layout->m_height = int(std::ceil(m_y));
        return std::unique_ptr<TranscriptRowLayout>(m_layout.release());
    }

private:
    qreal x0() const { return TranscriptRowLayout::sideInset; }
    QDateTime now() const { return m_context.now ? m_context.now() : QDateTime::currentDateTime(); }

    Element& add(Element::Kind kind, const QRectF& rect)
    {
        Element element;
        element.kind = kind;
        element.rect = rect;
        m_layout->m_elements.push_back(std::move(element));
        return m_layout->m_elements.back();
    }

    qreal text(qreal x, qreal y, qreal height, const QString& value, const QFont& f, QColor c,
        qreal maxWidth = 1e5)
    {
        const QString shown = QFontMetricsF(f).elidedText(value, Qt::ElideRight, maxWidth);
        const qreal w = std::min(maxWidth, advance(f, shown));
        Element& element = add(Element::Kind::text, QRectF(x, y, w, height));
        element.text = shown;
        element.font = f;
        element.color = c;
        element.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        return w;
    }

    void symbol(const QRectF& rect, const QString& name, int size, QColor c)
    {
        Element& element = add(Element::Kind::symbol, rect);
        element.text = name;
        element.symbolSize = size;
        element.color = c;
    }

    // A markdown body (or, with `plainText`, a text shown as written) at the column's width.
    void body(const QString& source, const QString& id, const TranscriptBody::Style& style, qreal x,
        qreal y, qreal width, bool plainText = false)
    {
        std::shared_ptr<TranscriptBody> text = plainText
            ? TranscriptBody::plain(source, style)
            : TranscriptBody::markdown(source, id, style);
        text->setWidth(width);
        const qreal height = text->height();
        Element& element = add(Element::Kind::body, QRectF(x, y, width, height));
        element.body = std::move(text);
        m_y = y + height;
    }

    void turnHeader(const std::optional<QString>& model, const QString& time)
    {
        const QFont label = font(12, QFont::Medium);
        const qreal h = 20;
        Element& dot = add(Element::Kind::fill, QRectF(x0(), (h - 8) / 2, 8, 8));
        dot.color = color(Role::accent);
        dot.radius = 4;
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
        text(x0() + 34, 0, h,
            VorixL10n::text(Key::chatHiddenMessages, { { u"count", QString::number(count) } }),
            font(11), subtle, m_width - 46);
        m_layout->m_content = rect;
        m_y = h;
    }

    // The collapsed box of a model's reasoning: the brain, its title and a closed chevron.
    void reasoningHeader()
    {
        const qreal width = std::min(leadingColumnMaxWidth, m_width);
        const qreal h = 6 + 18 + 6;
        const QRectF rect(x0(), 0, width, h);
        Element& box = add(Element::Kind::fill, rect);
        box.color = color(Role::surfaceMuted, 0.4);
        box.radius = 8;
        symbol(QRectF(x0() + 10, 6, 14, 18), QStringLiteral("brain"), VorixSymbols::boxSize(11),
            color(Role::purple));
        text(x0() + 30, 6, 18, VorixL10n::text(Key::chatMessageReasoning), font(12, QFont::Medium),
            color(Role::textMuted), width - 60);
        chevron(QRectF(x0() + width - 10 - 12, 6, 12, 18));
        Element& outline = add(Element::Kind::outline, rect);
        outline.color = color(Role::borderSubtle);
        outline.radius = 8;
        m_layout->m_content = rect;
        m_y = h;
    }

    // The trailing chevron of a collapsed disclosure.
    void chevron(const QRectF& rect)
    {
        symbol(rect, QStringLiteral("chevron.right"), VorixSymbols::boxSize(11),
            color(Role::textMuted));
    }

    void liveActivity(const ChatRowTexts::LiveActivityLine& line)
    {
        const qreal width = std::min(leadingColumnMaxWidth, m_width);
        const qreal h = 20;
        Element& dot = add(Element::Kind::fill, QRectF(x0(), (h - 8) / 2, 8, 8));
        dot.color = color(Role::accent);
        dot.radius = 4;
        qreal x = x0() + 16;
        x += text(x, 0, h, line.text, font(12, QFont::Medium), color(Role::textMuted), width - 16);
        if (line.showsBar) {
            const qreal barWidth = std::min<qreal>(160, x0() + width - (x + 12));
            if (barWidth > 0) {
                Element& bar
                    = add(Element::Kind::shimmer, QRectF(x + 12, (h - 12) / 2, barWidth, 12));
                bar.color = color(Role::surfaceMuted);
            }
        }
        m_layout->m_content = QRectF(x0(), 0, width, h);
        m_y = h;
    }

    // The wrench, the count of calls and the tools' labels on at most two lines.
    void toolGroup(const ToolGroupSummary& group)
    {
        const qreal width = std::min(leadingColumnMaxWidth, m_width);
        const qreal pad = 8;
        symbol(QRectF(x0(), pad, 14, 16), QStringLiteral("wrench.and.screwdriver.fill"),
            VorixSymbols::boxSize(12), color(Role::purple));
        const qreal x = x0() + 24;
        text(x, pad, 16, group.headline(), font(12, QFont::Medium), color(Role::textPrimary),
            width - 24);
        m_y = pad + 16;
        const QStringList labels = ToolDisplayLabels::labelsForGroup(group);
        if (!labels.isEmpty())
            wrappedText(x, m_y + 2, labels.join(QStringLiteral(", ")), font(11),
                color(Role::textMuted), width - 24, 2);
        m_y += pad;
        m_layout->m_content = QRectF(x0(), 0, width, m_y);
    }

    // A text broken at word boundaries into at most `maxLines`, the last cut with an ellipsis.
    void wrappedText(qreal x, qreal y, const QString& value, const QFont& f, QColor c,
        qreal maxWidth, int maxLines)
    {
        const QFontMetricsF metrics(f);
        QTextLayout layout(value, f);
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(maxWidth);
            const bool last = i == maxLines - 1;
            lines.append(last
                    ? metrics.elidedText(value.mid(line.textStart()), Qt::ElideRight, maxWidth)
                    : value.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        const qreal lineHeight = std::ceil(metrics.height());
        for (const QString& line : lines) {
            text(x, y, lineHeight, line, f, c, maxWidth);
            y += lineHeight;
        }
        m_y = y;
    }

    qreal room(qreal x) const { return std::max<qreal>(0, m_width - (x - x0())); }

    // A sub-session's report, collapsed: status, title, rounds and duration, one summary line.
    void taskReport(const TaskReportData& report)
    {
        const qreal width = std::min(leadingColumnMaxWidth, m_width);
        const ChatRowTexts::TaskStatusLook look = ChatRowTexts::taskStatusLook(report.status);
        const QColor tint = color(look.role);
        const qreal pad = 10;
        const size_t backgroundIndex = m_layout->m_elements.size();
        add(Element::Kind::fill, QRectF());
        const qreal inner = width - 2 * pad - 20;
        symbol(QRectF(x0() + pad, pad, 16, 18), look.symbol, VorixSymbols::boxSize(14), tint);
        text(x0() + pad + 22, pad, 18, report.title, font(13, QFont::DemiBold),
            color(Role::textPrimary), inner - 22);
        qreal y = pad + 18 + 4;
        const QFont small = font(11);
        qreal x = x0() + pad;
        x += text(x, y, 15, VorixL10n::text(look.label), small, tint, inner) + 4;
        QStringList extras;
        if (auto rounds = ChatRowTexts::taskRoundsText(report.roundCount))
            extras.append(*rounds);
        if (report.durationLabel)
            extras.append(*report.durationLabel);
        for (const QString& extra : extras)
            x += text(x, y, 15, QStringLiteral("· ") + extra, small, color(Role::textMuted),
                     std::max<qreal>(0, x0() + pad + inner - x))
                + 4;
        y += 15;
        if (report.summary) {
            text(x0() + pad, y + 4, 16, *report.summary, font(12), color(Role::textMuted), inner);
            y += 4 + 16;
        }
        const qreal headerBottom = y;
        chevron(QRectF(x0() + width - pad - 12, pad, 12, headerBottom - pad));
        y += pad;
        if (report.status == TaskReportStatus::inProgress) {
            Element& track = add(Element::Kind::fill, QRectF(x0() + 8, y, width - 16, 4));
            track.color = color(Role::accent, 0.2);
            track.radius = 2;
            Element& bar = add(Element::Kind::fill, QRectF(x0() + 8, y, (width - 16) / 3, 4));
            bar.color = tint;
            bar.radius = 2;
            y += 4 + 8;
        }
        Element& fill = m_layout->m_elements[backgroundIndex];
        fill.rect = QRectF(x0(), 0, width, y);
        fill.color = color(Role::surfaceMuted, 0.4);
        fill.radius = 8;
        Element& outline = add(Element::Kind::outline, fill.rect);
        outline.color = color(look.role, 0.3);
        outline.radius = 8;
        m_layout->m_content = fill.rect;
        m_y = y;
    }

    // The capsule chip of the continuation notices, right-aligned ending at `right`; its left edge.
    qreal chip(qreal right, qreal y, const QString& label, QColor tint)
    {
        const QFont f = font(10, QFont::DemiBold);
        const qreal w = advance(f, label) + 16;
        const qreal h = QFontMetricsF(f).height() + 6;
        const QRectF rect(right - w, y, w, h);
        Element& fill = add(Element::Kind::fill, rect);
        fill.color = tint;
        fill.color.setAlphaF(0.12);
        fill.radius = h / 2;
        Element& outline = add(Element::Kind::outline, rect);
        outline.color = tint;
        outline.color.setAlphaF(0.3);
        outline.radius = h / 2;
        Element& caption = add(Element::Kind::text, rect);
        caption.text = label;
        caption.font = f;
        caption.color = tint;
        caption.flags = Qt::AlignCenter | Qt::TextSingleLine;
        return rect.left();
    }

    void burstFailed(const ChatRowTexts::BurstFailedFacts& facts)
    {
        const qreal width = std::min(leadingColumnMaxWidth, m_width);
        const qreal pad = 10;
        const size_t backgroundIndex = m_layout->m_elements.size();
        add(Element::Kind::fill, QRectF());
        const qreal h = 20;
        symbol(QRectF(x0() + pad, pad, 16, h), QStringLiteral("exclamationmark.triangle.fill"),
            VorixSymbols::boxSize(13), color(Role::danger));
        qreal chipsLeft = x0() + width - pad;
        if (auto retry = ChatRowTexts::retryText(facts.cooldownSeconds))
            chipsLeft = chip(chipsLeft, pad + 2, *retry, color(Role::textMuted)) - 6;
        if (auto failures = ChatRowTexts::failureChipText(facts.consecutiveFailures))
            chipsLeft = chip(chipsLeft, pad + 2, *failures, color(Role::danger)) - 6;
        const qreal titleX = x0() + pad + 22;
        text(titleX, pad, h, QStringLiteral("Continuation burst failed"), font(13, QFont::DemiBold),
            color(Role::textPrimary), std::max<qreal>(0, chipsLeft - titleX));
        wrappedText(x0() + pad, pad + h + 6,
            facts.errorType + QStringLiteral(": ") + facts.errorMessage, font(12),
            color(Role::textMuted), width - 2 * pad, 3);
        m_y += pad;
        Element& fill = m_layout->m_elements[backgroundIndex];
        fill.rect = QRectF(x0(), 0, width, m_y);
        fill.color = color(Role::surfaceMuted);
        fill.radius = 8;
        Element& outline = add(Element::Kind::outline, fill.rect);
        outline.color = color(Role::danger, 0.35);
        outline.radius = 8;
        m_layout->m_content = fill.rect;
    }

    void card(const QString& name, Role tint, const QString& title, const QString& detail)
    {
        const qreal width = std::min(leadingColumnMaxWidth, m_width);
        const QFont titleFont = font(13, QFont::DemiBold);
        const qreal pad = 12;
        Element& background = add(Element::Kind::fill, QRectF());
        const size_t backgroundIndex = m_layout->m_elements.size() - 1;
        Q_UNUSED(background);
        symbol(QRectF(x0() + pad, pad, 16, 20), name, VorixSymbols::boxSize(13), color(tint));
        text(x0() + pad + 24, pad, 20, title, titleFont, color(Role::textPrimary),
            width - 2 * pad - 24);
        m_y = pad + 20;
        if (!detail.trimmed().isEmpty()) {
            TranscriptBody::Style style { font(12), color(Role::textMuted), 0 };
            QString shown = detail.trimmed();
            if (shown.size() > 400)
                shown = shown.left(400) + QStringLiteral("…");
            body(shown, {}, style, x0() + pad, m_y + 6, width - 2 * pad, true);
        }
        m_y += pad;
        Element& fill = m_layout->m_elements[backgroundIndex];
        fill.rect = QRectF(x0(), 0, width, m_y);
        fill.color = color(Role::surface);
        fill.radius = 10;
        Element& outline = add(Element::Kind::outline, fill.rect);
        outline.color = color(Role::borderSubtle);
        outline.radius = 10;
        m_layout->m_content = QRectF(x0(), 0, width, m_y);
    }

    void message(const ChatMessageDisplay& message, const TranscriptRowContext& context)
    {
        if (message.role == ChatRole::user)
            userMessage(message, context);
        else
            leadingMessage(message, context);
    }

    void copyButton(qreal x, qreal y)
    {
        m_layout->m_copyButton = QRectF(x, y, copyButtonSide, copyButtonSide);
    }

    void userMessage(const ChatMessageDisplay& message, const TranscriptRowContext& context)
    {
        const qreal column = std::clamp<qreal>(m_width - userLeadingSpace, 120, userColumnMaxWidth);
        const qreal right = x0() + m_width;
        const qreal padX = 12, padY = 8, spacing = 6;
        const qreal innerMax = column - 2 * padX;
        const QString stripped = TranscriptBody::strippingComments(message.body);

        // Measure first: the bubble is as wide as its widest content.
        const QFont timeFont = font(12);
        const QString time = ChatTimeText::text(message.createdAt, now());
        const qreal topWidth = copyButtonSide + spacing + advance(timeFont, time);

        struct Thumb
        {
            QImage image;
            QSizeF size;
            QString label;
        };
        std::vector<Thumb> thumbs;
        QStringList chips;
        const QList<ChatComposeAttachment> composed = context.composeAttachments
            ? context.composeAttachments(message.id)
            : QList<ChatComposeAttachment> {};
        const QList<ChatMessageAttachment> stored
            = composed.isEmpty() ? message.attachments() : QList<ChatMessageAttachment> {};
        for (const ChatComposeAttachment& attachment : composed) {
            const QSizeF bound(std::min<qreal>(thumbnailMaxWidth, innerMax), thumbnailMaxHeight);
            QImage image = ChatImageData::decode(attachment.imageDataURL, bound.toSize() * 2);
            QSizeF size;
            if (!image.isNull())
                size = TranscriptRowLayout::thumbnailSize(QSizeF(image.size()), innerMax);
            thumbs.push_back({ std::move(image), size, composeAttachmentLabel(attachment.kind) });
        }
        for (const ChatMessageAttachment& attachment : stored)
            chips.append(TranscriptRowLayout::storedAttachmentLabel(attachment));
        const bool showsAttachments = !thumbs.empty() || !chips.isEmpty();
        const bool showsText = !(message.body == QStringLiteral("[image]") && showsAttachments);

        const QFont chipFont = font(11, QFont::Medium);
        const QFont placeholderFont = font(12, QFont::Medium);
        qreal contentWidth = topWidth;
        for (const Thumb& thumb : thumbs) {
            const qreal w = thumb.image.isNull() ? 12 + VorixSymbols::boxSize(14) + 6
                    + advance(placeholderFont, QStringLiteral("Image")) + 12
                                                 : thumb.size.width();
            contentWidth = std::max(contentWidth, w);
        }
        qreal chipsWidth = 0;
        for (const QString& chip : chips)
            chipsWidth += 8 + VorixSymbols::boxSize(11) + 4 + advance(chipFont, chip) + 8 + spacing;
        contentWidth = std::max(contentWidth, std::min(innerMax, chipsWidth - spacing));

        std::shared_ptr<TranscriptBody> bodyText;
        if (showsText) {
            bodyText = TranscriptBody::plain(stripped, bubbleStyle());
            bodyText->setWidth(innerMax);
            contentWidth = std::max(contentWidth, bodyText->idealWidth());
        }
        contentWidth = std::min(contentWidth, innerMax);
        const qreal bubbleWidth = contentWidth + 2 * padX;
        const qreal bubbleLeft = right - bubbleWidth;
        const qreal contentRight = right - padX;

        Element& bubble = add(Element::Kind::fill, QRectF());
        const size_t bubbleIndex = m_layout->m_elements.size() - 1;
        Q_UNUSED(bubble);
        qreal y = padY;
        // Top row: the copy button, then the time, at the trailing edge.
        const qreal timeWidth = advance(timeFont, time);
        text(contentRight - timeWidth, y, copyButtonSide, time, timeFont, color(Role::textMuted));
        copyButton(contentRight - timeWidth - spacing - copyButtonSide, y);
        y += copyButtonSide;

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
            y += chipHeight;
        }
        if (bodyText) {
            y += spacing;
            const qreal textWidth = std::min(innerMax, bodyText->idealWidth() + 1);
            bodyText->setWidth(textWidth);
            const qreal h = bodyText->height();
            Element& element
                = add(Element::Kind::body, QRectF(contentRight - textWidth, y, textWidth, h));
            element.body = std::move(bodyText);
            y += h;
        }
        y += padY;
        Element& fill = m_layout->m_elements[bubbleIndex];
        fill.rect = QRectF(bubbleLeft, 0, bubbleWidth, y);
        fill.color = color(Role::surfaceMuted);
        fill.radius = 10;
        m_layout->m_content = QRectF(right - column, 0, column, y);
        if (message.isStreaming) {
            y += 4;
            add(Element::Kind::spinner, QRectF(right - 16, y, 16, 16)).color
                = color(Role::textMuted);
            y += 16;
        }
        m_y = y;
    }

    void leadingMessage(const ChatMessageDisplay& message, const TranscriptRowContext& context)
    {
        const qreal column
            = std::clamp<qreal>(m_width - leadingTrailingSpace, 120, leadingColumnMaxWidth);
        const qreal spacing = 8;
        // Header: dot, role, model, time, streaming label, then the copy button at the end.
        const QFont label = font(12, QFont::Medium);
        Element& dot = add(Element::Kind::fill, QRectF(x0(), (headerHeight - 8) / 2, 8, 8));
        dot.color = color(roleDotColor(message.role));
        dot.radius = 4;
        qreal x = x0() + 16;
        const qreal textRoom = column - copyButtonSide - 8;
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
            const qreal w = std::min(column, advance(f, *message.streamingToolLabel) + 20);
            Element& chip = add(Element::Kind::fill, QRectF(x0(), y, w, 20));
            chip.color = color(Role::purpleMuted);
            chip.radius = 10;
            text(x0() + 10, y, 20, *message.streamingToolLabel, f, color(Role::purple), w - 20);
            y += 20;
        }
        if (message.isStreaming && message.streamingPhase == StreamingPhase::thinking
            && message.body.isEmpty()) {
            y += spacing;
            add(Element::Kind::shimmer, QRectF(x0(), y, std::min<qreal>(240, column), 14)).color
                = color(Role::surfaceMuted);
            y += 14;
        } else if (!message.body.isEmpty()) {
            y += spacing;
            body(TranscriptBody::strippingComments(message.body), message.id, bodyStyle(), x0(), y,
                column);
            y = m_y;
        }
        if (message.reasoningText()) {
            y += spacing;
            symbol(QRectF(x0(), y, 14, 20), QStringLiteral("brain"), VorixSymbols::boxSize(11),
                color(Role::purple));
            text(x0() + 20, y, 20, VorixL10n::text(Key::chatMessageReasoning), label,
                color(Role::textMuted));
            y += 20;
        }
        if (message.isInterrupted()) {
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
    qreal m_y = 0;
};

TranscriptRowLayout::~TranscriptRowLayout() = default;

std::unique_ptr<TranscriptRowLayout> TranscriptRowLayout::make(
    const ChatTranscriptEntry& entry, int width, const TranscriptRowContext& context)
{
    return TranscriptRowBuilder(width, context).build(entry);
}

int TranscriptRowLayout::estimateHeight(const ChatTranscriptEntry& entry, int width)
{
    // Average advance and line height of the body fonts, measured once.
    static const QFontMetricsF body(VorixFont::system(15));
    static const QFontMetricsF bubble(VorixFont::system(16));
    static const qreal bodyChar = body.averageCharWidth();
    static const qreal bubbleChar = bubble.averageCharWidth();
    const qreal inner = std::max(120, width - 2 * sideInset);
    auto textHeight = [](const QString& text, qreal columnWidth, qreal charWidth, qreal line) {
        if (text.isEmpty())
            return 0.0;
        const qreal perLine = std::max(1.0, std::floor(columnWidth / charWidth));
        qreal lines = 0;
        for (QStringView paragraph : QStringView(text).split(u'\n'))
            lines += std::max(1.0, std::ceil(qreal(paragraph.size()) / perLine));
        return lines * line;
    };
    const ChatTranscriptItem& item = entry.item;
    using Kind = ChatTranscriptItem::Kind;
    const ChatMessageDisplay* message = item.message();
    switch (item.kind()) {
    case Kind::userMessage: {
        const qreal column = std::clamp<qreal>(inner - userLeadingSpace, 120, userColumnMaxWidth);
        return int(8 + 22 + 6
            + textHeight(message->body, column - 24, bubbleChar, bubble.height() + 4) + 8
            + (message->isStreaming ? 20 : 0));
    }
    case Kind::systemMessage: {
        const qreal column
            = std::clamp<qreal>(inner - leadingTrailingSpace, 120, leadingColumnMaxWidth);
        return int(headerHeight + (message->body.isEmpty() ? 0 : 8)
            + textHeight(message->body, column, bodyChar, body.height()));
    }
    case Kind::assistantTextSegment:
        return int(textHeight(item.as<ChatTranscriptItem::AssistantTextSegment>()->text,
            std::min<qreal>(leadingColumnMaxWidth, inner), bodyChar, body.height()));
    case Kind::taskReportCard:
    case Kind::continuationCard:
    case Kind::continuationBurstFailedNotice:
    case Kind::workingMemoryCard:
        return 80;
    default:
        return 20;
    }
}

QString TranscriptRowLayout::accessibleName(
    const ChatTranscriptEntry& entry, const TranscriptRowContext& context)
{
    const ChatTranscriptItem& item = entry.item;
    using Kind = ChatTranscriptItem::Kind;
    auto messageName = [](const ChatMessageDisplay& message, const QMap<QString, QString>& names) {
        return joinVisible(
            { roleLabel(message.role), messageModelLabel(message, names).value_or(QString()),
                TranscriptBody::strippingComments(message.body) });
    };
    switch (item.kind()) {
    case Kind::userMessage:
    case Kind::systemMessage:
        return messageName(*item.message(), context.modelDisplayNames);
    case Kind::workingMemoryCard:
        if (workingMemoryFallsBack(*item.message()))
            return messageName(*item.message(), {});
        return ContinuationCardParser::workingMemoryItem(*item.message())->content;
    case Kind::assistantTextSegment:
        return TranscriptBody::strippingComments(
            item.as<ChatTranscriptItem::AssistantTextSegment>()->text);
    case Kind::assistantThinkingSegment:
        return VorixL10n::text(Key::chatMessageReasoning);
    case Kind::assistantTurnHeader: {
        const auto* header = item.as<ChatTranscriptItem::AssistantTurnHeader>();
        return joinVisible({ VorixL10n::text(Key::chatRoleAssistant),
            turnModelLabel(header->modelDisplayName, context.modelDisplayNames).value_or(QString()),
            ChatTimeText::text(
                header->startedAt, context.now ? context.now() : QDateTime::currentDateTime()) });
    }
    case Kind::hiddenIndicator:
        return VorixL10n::text(Key::chatHiddenMessages,
            { { u"count",
                QString::number(item.as<ChatTranscriptItem::HiddenIndicator>()->count) } });
    case Kind::assistantLiveActivity: {
        const auto* live = item.as<ChatTranscriptItem::AssistantLiveActivity>();
        return ChatRowTexts::liveActivity(live->phase, live->toolLabel, live->progressLabel).text;
    }
    case Kind::toolGroup:
        return item.as<ChatTranscriptItem::ToolGroup>()->summary.headline();
    case Kind::taskReportCard:
        return ChatRowTexts::taskAccessibleSummary(TaskReportParser::parse(*item.message()));
    case Kind::continuationCard:
        return ContinuationCardParser::parse(*item.message(), false).title;
    case Kind::continuationBurstFailedNotice: {
        const ChatMessageDisplay& notice = *item.message();
        const auto facts = ChatRowTexts::burstFailedFacts(notice.metadata, notice.body);
        return QStringLiteral("Continuation burst failed: %1. %2.")
            .arg(facts.errorType, facts.errorMessage);
    }
    }
    return {};
}

std::optional<QString> TranscriptRowLayout::copyText(const ChatTranscriptEntry& entry)
{
    const ChatTranscriptItem& item = entry.item;
    using Kind = ChatTranscriptItem::Kind;
    switch (item.kind()) {
    case Kind::userMessage:
    case Kind::systemMessage:
        return TranscriptBody::strippingComments(item.message()->body);
    case Kind::workingMemoryCard:
        if (workingMemoryFallsBack(*item.message()))
            return TranscriptBody::strippingComments(item.message()->body);
        return std::nullopt;
    case Kind::assistantTextSegment:
        return TranscriptBody::strippingComments(
            item.as<ChatTranscriptItem::AssistantTextSegment>()->text);
    default:
        return std::nullopt;
    }
}

void TranscriptRowLayout::paint(QPainter& painter, const TranscriptRowPaintState& state) const
{
    for (const Element& element : m_elements) {
        switch (element.kind) {
        case Element::Kind::fill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(element.color);
            if (element.radius > 0)
                painter.drawRoundedRect(element.rect, element.radius, element.radius);
            else
                painter.fillRect(element.rect, element.color);
            break;
        case Element::Kind::outline:
            painter.setPen(QPen(element.color, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(
                element.rect.adjusted(0.5, 0.5, -0.5, -0.5), element.radius, element.radius);
            break;
        case Element::Kind::text:
            painter.setFont(element.font);
            painter.setPen(element.color);
            painter.drawText(element.rect, element.flags, element.text);
            break;
        case Element::Kind::body:
            painter.save();
            painter.translate(element.rect.topLeft());
            element.body->draw(painter, QRectF(QPointF(0, 0), element.rect.size()));
            painter.restore();
            break;
        case Element::Kind::symbol:
            VorixSymbols::paint(
                &painter, element.rect, element.text, element.symbolSize, element.color);
            break;
        case Element::Kind::image: {
            painter.save();
            QPainterPath path;
            path.addRoundedRect(element.rect, element.radius, element.radius);
            painter.setClipPath(path, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(element.rect, element.image, QRectF(element.image.rect()));
            painter.restore();
            painter.setPen(QPen(element.color, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(
                element.rect.adjusted(0.5, 0.5, -0.5, -0.5), element.radius, element.radius);
            break;
        }
        case Element::Kind::shimmer: {
            QLinearGradient gradient(element.rect.topLeft(), element.rect.topRight());
            gradient.setColorAt(0, element.color);
            gradient.setColorAt(0.5, VorixTheme::color(Role::surfaceRaised));
            gradient.setColorAt(1, element.color);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawRoundedRect(element.rect, 7, 7);
            break;
        }
        case Element::Kind::spinner:
            VorixSpinner::paint(&painter, element.rect, 0, element.color);
            break;
        }
    }
    if (!m_copyButton.isEmpty() && (state.hovered || state.copyFeedback)) {
        VorixSymbols::paint(&painter, m_copyButton,
            state.copyFeedback ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
            VorixSymbols::boxSize(11),
            VorixTheme::color(state.copyFeedback ? Role::success : Role::textMuted),
            VorixSymbols::Weight::medium);
    }
}
