/*
 * Shows one composer attachment as a fixed-size chip and reports a click on its remove button
 * through removeClicked; taking the attachment away is left to the receiver. The constructor
 * settles everything that does not change: texts, thumbnail, size and button place. sizeHint and
 * paintEvent share the same constants and fonts, so a change to the layout has to be made in both.
 */
#include "AttachmentChip.h"

#include "ChatImageData.h"

#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <cmath>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using Role = VorixTheme::ColorRole;

namespace {
constexpr int thumbnailSide = 36;
constexpr int padX = 8;
constexpr int padY = 6;
constexpr int spacing = 8;
constexpr int removeSide = 22;

QFont titleFont() { return VorixFont::system(12, QFont::Medium); }
QFont subtitleFont() { return VorixFont::system(10); }
} // namespace

AttachmentChip::AttachmentChip(const ChatComposeAttachment& attachment, QWidget* parent)
    : QWidget(parent)
    , m_attachment(attachment)
    , m_title(title(attachment.kind))
    , m_subtitle(subtitle(attachment))
{
    const qreal ratio = devicePixelRatioF();
    // Device pixels: at a ratio of 1.5 the square is 54 pixels wide, and decode is given 432 by
    // 432.
    const int side = int(thumbnailSide * ratio);
    // Decoded near the chip's size (fill: the shorter side reaches the square), then cropped.
    QImage image = ChatImageData::decode(attachment.imageDataURL, QSize(side * 8, side * 8));
    if (!image.isNull()) {
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Cuts the middle square: a 200 by 100 image at side 36 was scaled to 72 by 36, so the
        // copy starts at x = 18, y = 0.
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        m_thumbnail = QPixmap::fromImage(image);
        // Makes the device-pixel image paint at its logical size, 54 pixels at ratio 1.5 as 36.
        m_thumbnail.setDevicePixelRatio(ratio);
    }
    // Fixed English, as the product words it.
    m_remove = new VorixIconButton(
        QStringLiteral("xmark.circle.fill"), QStringLiteral("Remove attachment"), this);
    m_remove->setObjectName(QStringLiteral("removeAttachment"));
    m_remove->setFixedSize(removeSide, removeSide);
    connect(m_remove, &QAbstractButton::clicked, this, &AttachmentChip::removeClicked);
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // sizeHint measures m_title and m_subtitle, which the initialiser list has set by now. The
    // button is placed after this, since its position comes from the final width and height.
    setFixedSize(sizeHint());
    m_remove->move(width() - padX - removeSide, (height() - removeSide) / 2);
}

QString AttachmentChip::title(ChatComposeAttachment::Kind kind)
{
    switch (kind) {
    case ChatComposeAttachment::Kind::perceptionCapture:
        return QStringLiteral("Screen capture");
    case ChatComposeAttachment::Kind::pastedImage:
        return QStringLiteral("Pasted image");
    case ChatComposeAttachment::Kind::droppedImage:
        break;
    }
    return QStringLiteral("Image");
}

std::optional<QString> AttachmentChip::subtitle(const ChatComposeAttachment& attachment)
{
    // A screen capture without a level falls through to the application's identifier, like the
    // other kinds.
    if (attachment.kind == ChatComposeAttachment::Kind::perceptionCapture && attachment.levelUsed)
        return attachment.levelUsed;
    return attachment.appBundleId;
}

QSize AttachmentChip::sizeHint() const
{
    // The wider of the two lines decides, rounded up so that a fraction of a pixel does not cut
    // the last letter. Around the text the width is 8 + 36 + 8 + 8 + 22 + 8 = 90, and the height
    // is 6 + 36 + 6 = 48.
    const int textWidth
        = int(std::ceil(std::max(EmojiLineText::horizontalAdvance(titleFont(), m_title),
            m_subtitle ? EmojiLineText::horizontalAdvance(subtitleFont(), *m_subtitle) : 0.0)));
    return { padX + thumbnailSide + spacing + textWidth + spacing + removeSide + padX,
        padY + thumbnailSide + padY };
}

void AttachmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one-pixel outline falls on whole pixels and stays inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(VorixTheme::color(Role::borderSubtle), 1));
    painter.setBrush(VorixTheme::color(Role::surface));
    painter.drawRoundedRect(frame, 8, 8);

    const QRectF thumb(padX, padY, thumbnailSide, thumbnailSide);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 6, 6);
    painter.save();
    painter.setClipPath(clip);
    if (m_thumbnail.isNull()) {
        painter.fillRect(thumb, VorixTheme::color(Role::surfaceMuted));
        VorixSymbols::paint(&painter, thumb, QStringLiteral("photo"), VorixSymbols::boxSize(18),
            VorixTheme::color(Role::text));
    } else {
        painter.drawPixmap(thumb.topLeft(), m_thumbnail);
    }
    // Drops the rounded clip before the thumbnail's outline is drawn, or the clip would trim the
    // line's edge.
    painter.restore();
    painter.setPen(QPen(VorixTheme::color(Role::borderSubtle), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const qreal x = padX + thumbnailSide + spacing;
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const qreal textHeight
        = titleMetrics.height() + (m_subtitle ? 2 + subtitleMetrics.height() : 0);
    qreal y = (height() - textHeight) / 2;
    painter.setFont(titleFont());
    painter.setPen(VorixTheme::color(Role::text));
    // The point given is the baseline, hence the ascent added to the line's top.
    EmojiLineText::draw(painter, QPointF(x, y + titleMetrics.ascent()), m_title);
    if (m_subtitle) {
        y += titleMetrics.height() + 2;
        painter.setFont(subtitleFont());
        painter.setPen(VorixTheme::color(Role::textMuted));
        EmojiLineText::draw(painter, QPointF(x, y + subtitleMetrics.ascent()), *m_subtitle);
    }
}
