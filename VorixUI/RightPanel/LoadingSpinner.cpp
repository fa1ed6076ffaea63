#include "LoadingSpinner.h"

#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>
#include <QVariantAnimation>

LoadingSpinner::LoadingSpinner(QWidget* parent)
    : QWidget(parent)
    , m_spin(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

QSize LoadingSpinner::sizeHint() const { return { 14, 14 }; }

bool LoadingSpinner::isSpinning() const { return m_spin->state() == QAbstractAnimation::Running; }

void LoadingSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void LoadingSpinner::hideEvent(QHideEvent* event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

void LoadingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(VorixTheme::color(VorixTheme::ColorRole::borderSubtle), 2));
    painter.drawEllipse(box);
    painter.setPen(
        QPen(VorixTheme::color(VorixTheme::ColorRole::textMuted), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}
