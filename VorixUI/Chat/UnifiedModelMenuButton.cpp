/*
 * Draws a button showing the active model's name and, on a click, opens a popup card for choosing
 * a routing preset or a model. The card reads the button's content while it builds its widgets, so
 * new values reach an open card by a rebuild and a closed one when the next card is made. A click
 * on a chip or row runs through the card's callbacks to the button, which calls its own handlers
 * and then usually closes the card. A choice does not change the marks by itself; those follow the
 * active ids given to setContent.
 */
#include "UnifiedModelMenuButton.h"

#include "ChatRowTexts.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/IsolatedText.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using Role = VorixTheme::ColorRole;
using Key = VorixL10n::Key;

namespace {

constexpr int buttonHeight = 42;
// Counts the insets but not the shadow: 460 less 16 on either side leaves 428 for the content.
constexpr int cardWidth = 460;
constexpr int cardInset = 16;
constexpr int listMaxHeight = 320;
// Room around the card for its shadow.
constexpr int shadowSide = 20;
constexpr int shadowTop = 8;
constexpr int shadowBottom = 32;

// Rounded up so that a box sized from it is not a fraction too narrow. Sizes and painting both use
// it and so agree on where a label ends.
qreal menuTextAdvance(const QFont& font, const QString& text)
{
    return std::ceil(EmojiLineText::horizontalAdvance(font, text));
}

// The custom icon breaks out to the sliders at the end, as would a value outside the list. With no
// default case, compilers that check switches can point out an icon added later.
QString presetSymbol(ChatChooserPresetIcon icon)
{
    switch (icon) {
    case ChatChooserPresetIcon::performance:
        return QStringLiteral("bolt.fill");
    case ChatChooserPresetIcon::balanced:
        return QStringLiteral("scalemass");
    case ChatChooserPresetIcon::economy:
        return QStringLiteral("dollarsign.circle");
    case ChatChooserPresetIcon::custom:
        break;
    }
    return QStringLiteral("slider.horizontal.3");
}

// One routing preset: a capsule with its symbol and label, filled with the accent when active.
class PresetChip : public QAbstractButton
{
public:
    // The size is fixed here from the label, and label and state do not change afterwards; the
    // card makes new chips when its content does.
    PresetChip(const ChatChooserPresetChip& chip, bool active, QWidget* parent)
        : QAbstractButton(parent)
        , m_chip(chip)
        , m_active(active)
    {
        setObjectName(QStringLiteral("presetChip"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(chip.label);
        // A preset without a description shows its label as the tip.
        VorixAccessibleText::setPlainToolTip(this, chip.description.value_or(chip.label));
        setFixedSize(sizeHint());
    }

    bool isActive() const { return m_active; }
    QString chipID() const { return m_chip.id; }

    // Inset, symbol, gap, text, inset: with a symbol box of 14 and a text 60 wide that is 12 + 14
    // + 6 + 60 + 12 = 104. paintEvent uses the same distances and font, so change them together.
    QSize sizeHint() const override
    {
        const QFont f = VorixFont::system(12, QFont::DemiBold);
        return { int(12 + VorixSymbols::boxSize(11) + 6
                     + menuTextAdvance(f, Vorix::IsolatedText::forDisplay(m_chip.label)) + 12),
            30 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels and is not
        // cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        painter.setPen(QPen(VorixTheme::color(m_active ? Role::accent : Role::borderSubtle), 1));
        painter.setBrush(VorixTheme::color(m_active ? Role::accent : Role::surface));
        painter.drawRoundedRect(box, radius, radius);
        const QColor ink = VorixTheme::color(m_active ? Role::onAccent : Role::text);
        const int symbolBox = VorixSymbols::boxSize(11);
        VorixSymbols::paint(&painter, QRectF(12, 0, symbolBox, height()), presetSymbol(m_chip.icon),
            symbolBox, ink, VorixSymbols::Weight::semibold);
        painter.setFont(VorixFont::system(12, QFont::DemiBold));
        painter.setPen(ink);
        EmojiLineText::draw(painter, QRectF(12 + symbolBox + 6, 0, width(), height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            Vorix::IsolatedText::forDisplay(m_chip.label));
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), radius, m_active);
    }

private:
    ChatChooserPresetChip m_chip;
    bool m_active;
};

// One model of the list: the selection ring, the chip badge, its name and maker.
class ModelMenuRow : public QAbstractButton
{
public:
    // The maker is worked out from the title and may be missing; the row then shows the name
    // alone.
    ModelMenuRow(const QString& title, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_title(title)
        , m_vendor(ChatRowTexts::modelVendor(title))
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("modelRow"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Read out as the name, a comma and the maker, so the second line of the row is not lost
        // to a screen reader.
        setAccessibleName(m_vendor ? title + QStringLiteral(", ") + *m_vendor : title);
        setMinimumHeight(58);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Has Qt repaint the row when the pointer enters or leaves, which the hover fill in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }

    bool isSelected() const { return m_selected; }
    const std::optional<QString>& vendor() const { return m_vendor; }

    // The height is binding through the Fixed policy, while 300 is just a wish: the row widens
    // with the list.
    QSize sizeHint() const override { return { 300, 58 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        // Selection goes before hover, so a selected row looks the same under the pointer.
        if (m_selected)
            painter.fillPath(clip, VorixTheme::color(Role::accentMuted));
        else if (underMouse())
            painter.fillPath(clip, VorixTheme::color(Role::rowHover));

        const qreal mid = height() / 2.0;
        // The selection mark: a ring, with a dot inside when selected.
        const QColor ring = VorixTheme::color(m_selected ? Role::accent : Role::borderStrong);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12 + 10, mid), 9, 9);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ring);
            painter.drawEllipse(QPointF(12 + 10, mid), 5, 5);
        }
        // Works out at 44: a margin of 12, the ring's 20 and a gap of 12. The text then starts at
        // 88, after the 32 of the badge and another 12.
        const qreal badgeX = 12 + 20 + 12;
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorixTheme::color(Role::surface));
        painter.drawEllipse(QRectF(badgeX, mid - 16, 32, 32));
        VorixSymbols::paint(&painter, QRectF(badgeX, mid - 16, 32, 32), QStringLiteral("cpu"),
            VorixSymbols::boxSize(14), VorixTheme::color(Role::textMuted),
            VorixSymbols::Weight::medium);

        const qreal textX = badgeX + 32 + 12;
        // What is left for the name up to the right margin; in a row 428 wide that is 328. A
        // longer name is cut with an ellipsis.
        const qreal room = width() - textX - 12;
        const QFont titleFont = VorixFont::system(16, QFont::Medium);
        const QFont vendorFont = VorixFont::system(12);
        const qreal titleHeight = std::ceil(QFontMetricsF(titleFont).height());
        const qreal vendorHeight = m_vendor ? std::ceil(QFontMetricsF(vendorFont).height()) : 0;
        // Centres name and maker as one block. With heights of 20 and 15 in a row of 58, the block
        // is 37 and starts at 10.5; a name alone would start at 19.
        qreal y = mid - (titleHeight + (m_vendor ? 2 + vendorHeight : 0)) / 2;
        painter.setFont(titleFont);
        painter.setPen(VorixTheme::color(Role::text));
        EmojiLineText::draw(painter, QRectF(textX, y, room, titleHeight),
            Qt::AlignLeft | Qt::AlignVCenter,
            EmojiLineText::elidedRight(titleFont, Vorix::IsolatedText::forDisplay(m_title), room));
        if (m_vendor) {
            y += titleHeight + 2;
            painter.setFont(vendorFont);
            painter.setPen(VorixTheme::color(Role::textMuted));
            EmojiLineText::draw(painter, QRectF(textX, y, room, vendorHeight),
                Qt::AlignLeft | Qt::AlignVCenter, *m_vendor);
        }
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), 12);
    }

private:
    QString m_title;
    std::optional<QString> m_vendor;
    bool m_selected;
};

// The settings link under the list: accent text, no chrome.
class LinkButton : public QAbstractButton
{
public:
    LinkButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        // Must come before setFixedSize, because sizeHint measures text().
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(text);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        const QFont f = VorixFont::system(12);
        // The extra 4 in width is the 2 that paintEvent leaves free on either side.
        return { int(menuTextAdvance(f, text())) + 4,
            int(std::ceil(QFontMetricsF(f).height())) + 4 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(VorixFont::system(12));
        painter.setPen(VorixTheme::color(Role::accent));
        painter.drawText(
            QRectF(rect()).adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), 4);
    }
};

// A one-pixel line in a colour role.
class Divider : public QWidget
{
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        // The height alone is fixed; the layout stretches the line to the card's width.
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), VorixTheme::color(Role::borderSubtle));
    }
};

VorixLabel* sectionTitle(Key key, QWidget* parent)
{
    return new VorixLabel(
        VorixL10n::text(key), VorixFont::system(13, QFont::DemiBold), Role::textMuted, parent);
}

// The card's inner width: the design width, narrower in a window that cannot hold it (the
// compact layout), so the card never runs past the window's edge.
int cardInnerWidth(const QWidget* button)
{
    constexpr int windowMargin = 8;
    const int available = button->window()->width() - 2 * windowMargin;
    // A window 1000 wide gives the full 428. One 400 wide has 384 available and gives 352. The
    // floor of 200 keeps the result at 168 or more.
    return std::max(200, std::min(cardWidth, available)) - 2 * cardInset;
}

// An explanation wrapped at the card's inner width, as tall as its lines.
VorixLabel* helper(Key key, int innerWidth, QWidget* parent)
{
    auto* label
        = new VorixLabel(VorixL10n::text(key), VorixFont::system(12), Role::textMuted, parent);
    // Wrapping has to be on before heightForWidth is asked, since that height depends on it. The
    // result holds for this width alone, which is why rebuild fixes the body to the same one.
    label->setWordWrap(true);
    label->setFixedHeight(label->heightForWidth(innerWidth));
    return label;
}

} // namespace

// The card under the button. It is a popup: a click outside closes it, as does a choice.
class ModelMenuPopover : public QWidget
{
public:
    // The button is the card's parent and owns it. The system's shadow is turned off because
    // paintEvent draws one, and the translucent background lets that shadow fade into what lies
    // behind.
    ModelMenuPopover(UnifiedModelMenuButton* button)
        : QWidget(button, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
        , m_button(button)
    {
        setObjectName(QStringLiteral("modelMenuPopover"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto* outer = new QVBoxLayout(this);
        // Shadow room plus inset, so the content lies inside the painted card: 36 at the sides, 24
        // at the top and 48 at the bottom.
        outer->setContentsMargins(shadowSide + cardInset, shadowTop + cardInset,
            shadowSide + cardInset, shadowBottom + cardInset);
        outer->setSpacing(0);
        m_body = new QWidget(this);
        outer->addWidget(m_body);
        rebuild();
    }

    // Throws away the card's whole content and builds it again from the button's current values.
    // The old rows and chips are deleted on the spot, so it must not run from inside one of their
    // click handlers; setContent puts it off for that reason.
    void rebuild()
    {
        const UnifiedModelMenuButton::Content& content = m_button->content();
        // A widget takes one layout at a time, so the old one goes before the new one is made.
        // Deleting a layout leaves its widgets alone, hence the next line.
        delete m_body->layout();
        // Direct children only: the deeper ones go with their parents, and a full search would
        // list them too and delete them twice.
        qDeleteAll(m_body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        // Without presets the whole section goes, its divider included.
        if (!content.presets.isEmpty()) {
            auto* routing = new QVBoxLayout;
            routing->setSpacing(8);
            routing->addWidget(sectionTitle(Key::chatModelMenuSubAgentSection, m_body));
            auto* chips = new QHBoxLayout;
            chips->setSpacing(8);
            for (const ChatChooserPresetChip& preset : content.presets) {
                auto* chip = new PresetChip(preset,
                    UnifiedModelMenuButton::isPresetActive(preset, content.activePresetID), m_body);
                // A copy for the handler: the content this preset belongs to may have been
                // replaced by the time of the click.
                const QString id = preset.id;
                QObject::connect(
                    chip, &QAbstractButton::clicked, m_button, [this, id] { choosePreset(id); });
                chips->addWidget(chip);
            }
            // Takes up the spare width, so the chips stay together on the left.
            chips->addStretch(1);
            routing->addLayout(chips);
            routing->addWidget(
                helper(Key::chatModelMenuSubAgentHelper, cardInnerWidth(m_button), m_body));
            column->addLayout(routing);
            column->addSpacing(12);
            column->addWidget(new Divider(m_body));
        }

        column->addSpacing(12);
        auto* models = new QVBoxLayout;
        models->setSpacing(8);
        models->addWidget(sectionTitle(Key::chatModelMenuMainModelSection, m_body));
        models->addWidget(
            helper(Key::chatModelMenuMainModelHelper, cardInnerWidth(m_button), m_body));
        if (content.models.isEmpty()) {
            auto* empty = new VorixLabel(VorixL10n::text(Key::chatModelMenuEmpty),
                VorixFont::system(12), Role::textMuted, m_body);
            empty->setObjectName(QStringLiteral("modelMenuEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setMinimumHeight(80);
            models->addWidget(empty);
        } else {
            // Long lists scroll inside their frame, so every model can be reached.
            auto* scroll = new QScrollArea(m_body);
            scroll->setObjectName(QStringLiteral("modelList"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidgetResizable(true);
            // Window and Base both get the card's colour, on the area and on its viewport, so the
            // list does not stand out as a box of another shade.
            QPalette palette = scroll->palette();
            palette.setColor(QPalette::Window, VorixTheme::color(Role::surfaceMuted));
            palette.setColor(QPalette::Base, VorixTheme::color(Role::surfaceMuted));
            scroll->setPalette(palette);
            scroll->viewport()->setPalette(palette);
            auto* list = new QWidget(scroll);
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(2);
            for (const ChatChooserModel& model : content.models) {
                auto* row = new ModelMenuRow(model.name,
                    UnifiedModelMenuButton::isModelSelected(model, content.activeModelID), list);
                const QString id = model.id;
                QObject::connect(
                    row, &QAbstractButton::clicked, m_button, [this, id] { chooseModel(id); });
                rows->addWidget(row);
            }
            scroll->setWidget(list);
            // After setWidget, which makes the list paint its own background.
            list->setAutoFillBackground(false);
            // Three rows need 3 * 58 plus two gaps of 2, which is 178, and the frame shrinks to
            // that. Six need 358, so the frame stops at 320 and the list scrolls.
            const int natural = list->sizeHint().height();
            scroll->setFixedHeight(std::min(listMaxHeight, natural));
            models->addWidget(scroll);
        }
        column->addLayout(models);
        column->addSpacing(4);
        // The arrow is added here and is not part of the translated text.
        auto* manage = new LinkButton(
            VorixL10n::text(Key::chatModelMenuManageInSettings) + QStringLiteral(" \u2192"),
            m_body);
        manage->setObjectName(QStringLiteral("manageModels"));
        QObject::connect(manage, &QAbstractButton::clicked, m_button, [this] { manageModels(); });
        column->addWidget(manage);
        // The same width the helper texts were measured for; with another one their fixed heights
        // would no longer fit their lines.
        m_body->setFixedWidth(cardInnerWidth(m_button));
        // Brings the popup window to the size of its new content. place() reads that size, so it
        // has to run after this.
        adjustSize();
    }

    // Centres the card under the button, then shifts it sideways into the window. setPresented
    // calls it once the card has been built and before it is shown.
    void place()
    {
        const QPoint below
            = m_button->mapToGlobal(QPoint(m_button->width() / 2, m_button->height() + 4));
        // Raised by the shadow's room so that the visible card, not the widget, starts 4 below the
        // button. If the button's lower middle puts below at (200, 96) and the widget is 500 wide,
        // the frame starts at (-50, 88) and the card at y 96.
        QRect frame(QPoint(below.x() - width() / 2, below.y() - shadowTop), size());
        // Inside the window (and the screen): the card, not its shadow, keeps to the edges.
        const QWidget* window = m_button->window();
        QRect room(window->mapToGlobal(QPoint(0, 0)), window->size());
        if (QScreen* screen = m_button->screen())
            room = room.intersected(screen->availableGeometry());
        // Widened by the shadow, which may hang over the edge. In a window from 0 to 1000 a frame
        // at -50 moves to -20, and the visible card then begins exactly at 0.
        room.adjust(-shadowSide, 0, shadowSide, 0);
        // The inner max keeps the upper bound from falling below the lower one when the frame is
        // wider than the room, as std::clamp requires. The + 1 is there because QRect::right() is
        // the last pixel inside.
        frame.moveLeft(std::clamp(
            frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
        move(frame.topLeft());
    }

    // Set by the button after construction. One left unset means that its clicks do nothing.
    std::function<void(const QString&)> onModel;
    std::function<void(const QString&)> onPreset;
    std::function<void()> onManage;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The visible card, which is the widget less the room kept for the shadow.
        const QRectF card(
            shadowSide, shadowTop, width() - 2 * shadowSide, height() - shadowTop - shadowBottom);
        // A soft shadow 12 below the card, drawn as widening rings of fading black.
        for (int ring = 0; ring < 16; ++ring) {
            const qreal spread = ring * 1.5;
            QColor shade(0, 0, 0);
            // The rings overlap, so the shade adds up towards the middle and thins out at the rim.
            // The first has an alpha of about 0.028, the ninth half of that, and the last reaches
            // 22.5 beyond the card's outline.
            shade.setAlphaF(0.45 / 16 * (1 - ring / 16.0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawRoundedRect(
                card.translated(0, 12).adjusted(-spread, -spread, spread, spread), 14 + spread,
                14 + spread);
        }
        // Painted after the shadow, whose dark middle it has to cover.
        painter.setBrush(VorixTheme::color(Role::surfaceMuted));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(card, 14, 14);
        painter.setPen(QPen(VorixTheme::color(Role::borderStrong), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A press on the button outside the card closes the card; it must not reach the button,
        // which would open the card again.
        if (!rect().contains(event->position().toPoint())
            && m_button->rect().contains(
                m_button->mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        // The base class is what closes a popup on a press outside it, so the call has to stay.
        QWidget::mousePressEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // Closed by a click outside or by a choice: the button shows closed again. The card
        // itself goes when the next one opens (a popup deleted while another is open would
        // close that one too).
        m_button->update();
    }

private:
    void chooseModel(const QString& id)
    {
        if (onModel)
            onModel(id);
    }
    void choosePreset(const QString& id)
    {
        if (onPreset)
            onPreset(id);
    }
    void manageModels()
    {
        if (onManage)
            onManage();
    }

    // Also the parent, so the card does not outlive it and uses it without a check.
    UnifiedModelMenuButton* m_button;
    QWidget* m_body = nullptr;
};

UnifiedModelMenuButton::UnifiedModelMenuButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("modelMenuButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(VorixL10n::text(Key::chatModelMenuAria));
    // Asks the card itself whether it is open instead of keeping a flag, so a card closed by a
    // click elsewhere opens again at the next click.
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
}

UnifiedModelMenuButton::~UnifiedModelMenuButton() = default;

// Without an active id no model is marked.
bool UnifiedModelMenuButton::isModelSelected(
    const ChatChooserModel& model, const std::optional<QString>& active)
{
    return active && *active == model.id;
}

// With an active id, the chip whose id matches is lit. Without one, the chip with the custom icon
// counts as active, so a setup that fits no preset still shows a mark.
bool UnifiedModelMenuButton::isPresetActive(
    const ChatChooserPresetChip& chip, const std::optional<QString>& active)
{
    if (active)
        return *active == chip.id;
    return chip.icon == ChatChooserPresetIcon::custom;
}

// Equal content ends here, so passing the same values again neither repaints the button nor
// rebuilds an open card.
void UnifiedModelMenuButton::setContent(const Content& content)
{
    if (content == m_content)
        return;
    // Compared before m_content is overwritten. The label is the one part of the content that
    // sizeHint uses, so other changes need no new layout.
    const bool resized = content.label != m_content.label;
    m_content = content;
    setAccessibleDescription(m_content.label);
    if (resized)
        updateGeometry();
    update();
    // Later, not now: the new values may come from a click on a row the rebuild would delete.
    if (m_popover && m_popover->isVisible())
        QTimer::singleShot(0, m_popover, [popover = m_popover] {
            // The card may have been closed or deleted before the timer fires. A rebuild reads the
            // content at that moment, so after two quick changes it shows the latest.
            if (popover && popover->isVisible())
                popover->rebuild();
        });
}

// A closed card is kept until the next opening, so its mere existence does not mean it is showing.
bool UnifiedModelMenuButton::isPresented() const { return m_popover && m_popover->isVisible(); }

QWidget* UnifiedModelMenuButton::popover() const
{
    return isPresented() ? m_popover.data() : nullptr;
}

// Opens a new card or hides the present one. Asking for the state it is already in does nothing,
// and past that test a request to close can rely on m_popover being there.
void UnifiedModelMenuButton::setPresented(bool presented)
{
    if (presented == isPresented())
        return;
    if (!presented) {
        // Hidden, not deleted: the call may come from a click on one of the card's own rows, whose
        // handler is still running.
        m_popover->hide();
        update();
        return;
    }
    // Clears away the card left from last time. A fresh one picks up the content, language and
    // window width of the moment.
    delete m_popover;
    auto* popover = new ModelMenuPopover(this);
    popover->onModel = [this](const QString& id) {
        choose(
            [this, id] {
                if (onSelectModel)
                    onSelectModel(id);
            },
            true);
    };
    // The custom preset passes false for close and so leaves the card open; any other preset
    // closes it like a model does.
    popover->onPreset = [this](const QString& id) {
        choose(
            [this, id] {
                if (onSelectPreset)
                    onSelectPreset(id);
            },
            id != ChatChooserPresetChip::customPresetID);
    };
    popover->onManage = [this] {
        // Closed first, so whatever the link opens comes up over a closed card.
        setPresented(false);
        if (onTapManage)
            onTapManage();
    };
    m_popover = popover;
    // Before show(), so the card does not appear somewhere else first and then jump.
    popover->place();
    popover->show();
    update();
}

// The action runs while the card is still open. If it calls setContent, a rebuild is queued; when
// close is true the card is hidden by the time the timer fires, and the rebuild is skipped.
void UnifiedModelMenuButton::choose(const std::function<void()>& action, bool close)
{
    action();
    if (close)
        setPresented(false);
}

// With a Fixed size policy this is the button's real size. A label 120 wide and a chevron box of
// 12 give 8 + 28 + 10 + 120 + 10 + 12 + 14 = 202. paintEvent repeats these distances and the label
// font, so both must change together.
QSize UnifiedModelMenuButton::sizeHint() const
{
    const QFont label = VorixFont::system(14, QFont::DemiBold);
    // Badge, label and chevron 10 apart, inset 8 and 14; the whole label always shows.
    const int width
        = int(8 + 28 + 10 + menuTextAdvance(label, Vorix::IsolatedText::forDisplay(m_content.label))
            + 10 + VorixSymbols::boxSize(10) + 14);
    return { width, buttonHeight };
}

void UnifiedModelMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(VorixTheme::color(Role::borderSubtle), 1));
    painter.setBrush(VorixTheme::color(Role::surface));
    painter.drawRoundedRect(face, 14, 14);
    // Set after the face is drawn, so a pressed button fades its badge, label and chevron while
    // the background stays solid.
    if (isDown())
        painter.setOpacity(0.7);
    const qreal mid = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(VorixTheme::color(Role::surfaceMuted));
    const QRectF badge(8, mid - 14, 28, 28);
    painter.drawEllipse(badge);
    VorixSymbols::paint(&painter, badge, QStringLiteral("list.bullet"), VorixSymbols::boxSize(12),
        VorixTheme::color(Role::textMuted), VorixSymbols::Weight::semibold);
    const QFont labelFont = VorixFont::system(14, QFont::DemiBold);
    // The model's name as every name is drawn: isolated, and only as far as one line shows.
    const QString label = Vorix::IsolatedText::forDisplay(m_content.label);
    // The same measure as in sizeHint, which is why the label needs no cutting and the chevron can
    // be placed straight after it.
    const qreal labelWidth = menuTextAdvance(labelFont, label);
    painter.setFont(labelFont);
    painter.setPen(VorixTheme::color(Role::text));
    EmojiLineText::draw(painter, QRectF(8 + 28 + 10, 0, labelWidth, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    const int chevronBox = VorixSymbols::boxSize(10);
    // With a label 120 wide the chevron starts at 176; a box of 12 in a button 42 high sits at y
    // 15.
    VorixSymbols::paint(&painter,
        QRectF(8 + 28 + 10 + labelWidth + 10, mid - chevronBox / 2.0, chevronBox, chevronBox),
        QStringLiteral("chevron.down"), chevronBox, VorixTheme::color(Role::textMuted));
    if (VorixFocusRing::showsFor(this)) {
        // Back to full strength, so the focus ring does not fade with a pressed button.
        painter.setOpacity(1);
        VorixFocusRing::paint(painter, QRectF(rect()), 14);
    }
}

// Texts are fetched when widgets are made, so after a change of language an open card has to be
// rebuilt. A closed one needs nothing, as the next opening makes a new card.
void UnifiedModelMenuButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(VorixL10n::text(Key::chatModelMenuAria));
        if (m_popover && m_popover->isVisible())
            m_popover->rebuild();
    }
}
