#include "VorixCard.h"

#include "VorixLabel.h"

#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {
constexpr int padding = 20;
constexpr int cardSpacing = 12;
constexpr qreal cardCornerRadius = 14;
} // namespace

VorixCard::VorixCard(std::optional<QString> title, std::optional<QString> subtitle,
    QWidget* trailing, ColorRole tone, QWidget* parent)
    : QWidget(parent)
    , m_tone(tone)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->setSpacing(cardSpacing);

    m_hasHeader = title || subtitle || trailing;
    if (m_hasHeader) {
        auto* header = new QHBoxLayout;
        header->setSpacing(8); // the spacer's minimum length
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        if (title) {
            auto* label = new VorixLabel(
                *title, VorixFont::system(16, QFont::DemiBold), ColorRole::text, this);
            label->setObjectName(QStringLiteral("cardTitle"));
            texts->addWidget(label);
        }
        if (subtitle) {
            auto* label
                = new VorixLabel(*subtitle, VorixFont::system(10), ColorRole::textMuted, this);
            label->setObjectName(QStringLiteral("cardSubtitle"));
            // A sentence, longer in some languages than the card is wide: it takes more lines,
            // never more width.
            label->setWordWrap(true);
            texts->addWidget(label);
        }
        header->addLayout(texts, 1);
        if (trailing) {
            trailing->setParent(this);
            header->addWidget(trailing, 0, Qt::AlignTop);
        }
        outer->addLayout(header);
    }

    // The body: content inherits the card's text defaults unless it sets its own.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("cardBody"));
    body->setFont(VorixFont::system(14));
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::WindowText, VorixTheme::color(ColorRole::textMuted));
    bodyPalette.setColor(QPalette::Text, VorixTheme::color(ColorRole::textMuted));
    body->setPalette(bodyPalette);
    m_contentLayout = new QVBoxLayout(body);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(cardSpacing);
    // Left-aligned only: a layout aligned to the top as well is never higher than its natural
    // (one-line) height, so content whose text wraps to more lines at the card's width would lose
    // its last lines. The body is as high as its content; the stretch below takes what is left.
    m_contentLayout->setAlignment(Qt::AlignLeft);
    outer->addWidget(body);
    outer->addStretch(1);
}

void VorixCard::addContent(QWidget* content) { m_contentLayout->addWidget(content); }

void VorixCard::addFooter(QWidget* footer)
{
    // Above the stretch that closes the card.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->insertWidget(outer->count() - 1, footer);
}

void VorixCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cardCornerRadius, cardCornerRadius);
    painter.fillPath(shape, VorixTheme::color(m_tone));
    // The border is stroked on the edge and clipped to the shape: its inner half shows.
    painter.setClipPath(shape);
    painter.setPen(QPen(VorixTheme::color(ColorRole::border), 1));
    painter.drawPath(shape);
}
