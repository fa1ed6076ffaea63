/*
 * Lays out a tone dot beside two stacked labels and keeps one spoken name in step with them. The
 * constructor and both text setters end in updateAccessibleName(), which reads the texts back from
 * the labels, so this class holds no second copy of them. A tone goes through setTone(), which
 * turns it into a theme colour stored in the dot widget, while the surface and border colours are
 * looked up at each paint.
 */
#include "VorixStateNotice.h"

#include "VorixAccessibleElement.h"
#include "VorixAccessibleText.h"
#include "VorixLabel.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {

constexpr int dotSize = 8;
constexpr int dotTopPadding = 6;
constexpr qreal noticeCornerRadius = 8;

ColorRole dotRole(VorixStateNotice::Tone tone)
{
    switch (tone) {
    case VorixStateNotice::Tone::neutral:
        return ColorRole::textMuted;
    case VorixStateNotice::Tone::warning:
        return ColorRole::warning;
    case VorixStateNotice::Tone::danger:
        return ColorRole::danger;
    case VorixStateNotice::Tone::success:
        return ColorRole::success;
    }
    // Reached only for a value outside the enumerators, which then gets the neutral colour.
    return ColorRole::textMuted;
}

// The tone's dot, 6 pixels below the top of its column.
class NoticeDot : public QWidget
{
public:
    explicit NoticeDot(QWidget* parent)
        : QWidget(parent)
    {
        // The padding is part of the widget's height, 6 + 8 = 14 pixels, so the row can align it
        // to the top and the dot still sits lower, beside the title's first line.
        setFixedSize(dotSize, dotTopPadding + dotSize);
    }
    // Invalid until setTone() fills it, which the notice's constructor does before the first
    // paint.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, dotTopPadding, dotSize, dotSize));
    }
};

} // namespace

VorixStateNotice::VorixStateNotice(
    const QString& title, const QString& description, Tone tone, QWidget* parent)
    : QWidget(parent)
    , m_tone(tone)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    m_dot = new NoticeDot(this);
    row->addWidget(m_dot, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new VorixLabel(title, VorixFont::system(13, QFont::Medium), ColorRole::text, this);
    m_title->setWordWrap(true);
    m_description = new VorixLabel(description, VorixFont::system(12), ColorRole::textMuted, this);
    m_description->setWordWrap(true);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);

    VorixAccessibleElement::install(this, QAccessible::StaticText);
    // These two calls come last: setTone() writes into m_dot, and updateAccessibleName() reads
    // both labels, so all three must exist by now.
    setTone(tone);
    updateAccessibleName();
}

void VorixStateNotice::setTitle(const QString& title)
{
    m_title->setText(title);
    updateAccessibleName();
}

void VorixStateNotice::setDescription(const QString& description)
{
    m_description->setText(description);
    updateAccessibleName();
}

void VorixStateNotice::setTone(Tone tone)
{
    m_tone = tone;
    // The cast holds because m_dot is only ever set to a NoticeDot, in the constructor.
    static_cast<NoticeDot*>(m_dot)->color = VorixTheme::color(dotRole(tone));
    m_dot->update();
}

void VorixStateNotice::readOutWhenShown()
{
    // Installed over the StaticText role from the constructor. An interface that already has the
    // notification role is kept by the check below.
    VorixAccessibleElement::install(this, VorixAccessibleElement::spokenWhenShown);
    // Qt keeps the interface it made first (naming the notice may have made one): one of another
    // role goes, so the next is made as a notification.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this);
        made && made->role() != VorixAccessibleElement::spokenWhenShown)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QString VorixStateNotice::title() const { return m_title->text(); }

QString VorixStateNotice::description() const { return m_description->text(); }

void VorixStateNotice::updateAccessibleName()
{
    // Read as two sentences: a title that ends one already ("Something went wrong.") takes no
    // second full stop, and a notice without a description reads its title alone.
    QString name = m_title->text();
    const QString description = m_description->text();
    if (!description.isEmpty()) {
        static const QString sentenceEnds = QStringLiteral(".!?。！？।…");
        // The emptiness test must come first, since back() needs at least one character. "Saved"
        // and "All done" give "Saved. All done"; with an empty title the name starts with a space,
        // which trimmed() removes below.
        const bool ended = !name.isEmpty() && sentenceEnds.contains(name.back());
        name
            += (ended || name.isEmpty() ? QStringLiteral(" ") : QStringLiteral(". ")) + description;
    }
    VorixAccessibleText::setName(this, name.trimmed());
}

void VorixStateNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), noticeCornerRadius, noticeCornerRadius);
    painter.fillPath(shape, VorixTheme::color(ColorRole::surfaceMuted));
    // The pen is centred on the outline, so half its width falls outside the shape; the clip cuts
    // that half off and keeps the border within the rounded surface.
    painter.setClipPath(shape);
    painter.setPen(QPen(VorixTheme::color(ColorRole::borderSubtle), 1));
    painter.drawPath(shape);
}
