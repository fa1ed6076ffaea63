/*
 * Shows the registered devices as rows made from the controllers' current state. A change of the
 * device list, its error, the preferences or the language runs rebuild(), which takes the old rows
 * out of the layout, has makeRow() build new ones, hands the keyboard over and only then discards
 * the old rows. Clicking a switch starts setPreferredDevice() and puts the switch back; its new
 * position comes with a later rebuild. While that edit is on its way, the switches are marked
 * busy, both those present and those built meanwhile.
 */
#include "VorixUI/Settings/SettingsDevicesSection.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocaleFormat.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Settings/SettingsPresentation.h"
#include "Core/Settings/UserPreferencesController.h"

#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include "Support/AsyncKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
using Tint = SettingsPresentation::DevicePresentation::Tint;
namespace Parts = SettingsViewParts;

namespace {

// A capsule with a short text: the device badges.
class DeviceBadge : public QWidget
{
public:
    // The members are set before the body runs, so sizeHint() can already measure m_text here. The
    // accessible name is needed because the text is only painted, which leaves assistive tools
    // nothing else to read.
    DeviceBadge(const QString& text, QColor fill, QColor foreground, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_fill(std::move(fill))
        , m_foreground(std::move(foreground))
    {
        setObjectName(QStringLiteral("deviceBadge"));
        setAccessibleName(text);
        setFixedSize(sizeHint());
    }

    // Leaves 6 pixels on each side of the text: a text 40 pixels wide gives a badge of 52 by 18.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(badgeFont());
        return { metrics.horizontalAdvance(m_text) + 12, 18 };
    }
    // Shared by sizeHint() and paintEvent(): measured in another font than it is drawn in, the
    // text would no longer fit its capsule.
    static QFont badgeFont() { return VorixFont::system(10, QFont::Medium); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius of half the height makes the ends semicircles: 9 pixels at the fixed height of
        // 18.
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(shape, m_fill);
        painter.setFont(badgeFont());
        painter.setPen(m_foreground);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_fill;
    QColor m_foreground;
};

// The switch has no default, so a compiler can warn when a new tint is not handled. Muted leaves
// the switch and shares the final return.
ColorRole tintRole(Tint tint)
{
    switch (tint) {
    case Tint::danger:
        return ColorRole::danger;
    case Tint::accent:
        return ColorRole::accent;
    case Tint::success:
        return ColorRole::success;
    case Tint::muted:
        break;
    }
    return ColorRole::textMuted;
}

// The key decides both the text and the colours. A key without a case of its own gets the muted
// look, so a new badge works without a change here.
DeviceBadge* badge(Key key, QWidget* parent)
{
    const QString text = VorixL10n::text(key);
    switch (key) {
    case Key::settingsActiveComputerBadge:
        return new DeviceBadge(text, VorixTheme::color(ColorRole::accent, 0.15),
            VorixTheme::color(ColorRole::accent), parent);
    case Key::settingsDeviceDisabledBadge:
        return new DeviceBadge(text, VorixTheme::color(ColorRole::danger, 0.15),
            VorixTheme::color(ColorRole::danger), parent);
    default:
        return new DeviceBadge(text, VorixTheme::color(ColorRole::surfaceMuted),
            VorixTheme::color(ColorRole::textMuted), parent);
    }
}

} // namespace

// `preferences` may be null: no device then counts as preferred, and a click on a switch changes
// nothing.
SettingsDevicesSection::SettingsDevicesSection(
    DevicesController* devices, UserPreferencesController* preferences, QWidget* parent)
    : QWidget(parent)
    , m_devices(devices)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("settingsDevicesSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The rows have a layout of their own, so rebuild() can empty it without touching the notice
    // and the error line below.
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    layout->addLayout(m_rows);
    m_empty = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::neutral, this);
    m_empty->setObjectName(QStringLiteral("devicesEmptyNotice"));
    layout->addWidget(m_empty);
    m_error = Parts::errorLine(this);
    layout->addWidget(m_error);

    connect(m_devices, &DevicesController::devicesChanged, this, &SettingsDevicesSection::rebuild);
    connect(
        m_devices, &DevicesController::lastErrorChanged, this, &SettingsDevicesSection::rebuild);
    if (m_preferences) {
        connect(m_preferences, &UserPreferencesController::preferencesChanged, this,
            &SettingsDevicesSection::rebuild);
        // Only the busy mark changes here, so the existing switches are updated in place and the
        // rows are not rebuilt.
        connect(m_preferences, &UserPreferencesController::editsOnTheirWayChanged, this, [this] {
            const bool busy
                = m_preferences->isOnItsWay(SettingsRecordController::Edit::preferredDevice);
            for (auto* toggle : findChildren<QWidget*>(QStringLiteral("preferredDeviceSwitch")))
                VorixBusyControl::setBusy(toggle, busy);
        });
    }
    // Shows what the controllers already hold, without waiting for their next signal.
    rebuild();
}

// The translated texts are written into the rows when they are made, so a new language needs new
// rows.
void SettingsDevicesSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// The list is a handful of devices: rebuilding all rows on a change is cheaper than matching them.
// The switch that holds the keyboard hands it to the new switch of the same device.
void SettingsDevicesSection::rebuild()
{
    QList<QWidget*> old;
    // takeAt() hands over the layout item, not the widget: deleting the item leaves the row alive
    // as a child of this section. The old rows are needed until the new ones exist, so that the
    // keyboard can pass between them.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* row = item->widget())
            old.append(row);
        delete item;
    }
    if (m_devices) {
        const int count = int(m_devices->devices().size());
        for (int index = 0; index < count; ++index)
            m_rows->addWidget(makeRow(index));
        m_empty->setTitle(VorixL10n::text(Key::settingsNoLiveDevicesTitle));
        m_empty->setDescription(VorixL10n::text(Key::settingsNoLiveDevicesDescription));
        m_empty->setVisible(count == 0);
        Parts::showError(m_error, m_devices->lastError());
    }
    for (QWidget* row : std::as_const(old)) {
        if (auto* held = row->findChild<QWidget*>(QStringLiteral("preferredDeviceSwitch"));
            held && VorixKeyboardPlace::holdsKeyboard(held)) {
            for (auto* again : findChildren<QWidget*>(QStringLiteral("preferredDeviceSwitch"))) {
                // Old and new rows are both children at this point, so the search finds both sets;
                // the parent test drops the old ones and deviceID picks the match. If the old
                // switch of device A holds the keyboard, the new switch of A gets it and that of B
                // is passed over. A device that is gone, or has no switch any more, has no match.
                if (!old.contains(again->parentWidget())
                    && again->property("deviceID") == held->property("deviceID"))
                    VorixKeyboardPlace::handOver(held, again);
            }
        }
        // A row's switch may be the sender that led here: the row goes once its signal returns.
        row->hide();
        // Detached at once because deleteLater() waits for the event loop; until then, a search of
        // this section's children by object name would still find the old switch.
        row->setParent(nullptr);
        row->deleteLater();
    }
}

// `index` must be valid in the current device list, as the loop in rebuild() ensures. The row is a
// snapshot: it does not follow later changes but is replaced.
QWidget* SettingsDevicesSection::makeRow(int index)
{
    const DeviceRecord& device = m_devices->devices().at(index);
    // A missing controller is treated like having no preferred device.
    const std::optional<QString> preferredID
        = m_preferences ? m_preferences->preferences().preferredDeviceID : std::nullopt;
    const auto shown = SettingsPresentation::presentDevice(device, preferredID);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("deviceRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* symbol = new VorixSymbolView(shown.symbol, 13, tintRole(shown.symbolTint), row);
    symbol->setObjectName(QStringLiteral("deviceSymbol"));
    header->addWidget(symbol);
    auto* name
        = Parts::label(device.name, VorixFont::system(13, QFont::DemiBold), ColorRole::text, row);
    name->setObjectName(QStringLiteral("deviceName"));
    header->addWidget(name);
    for (Key key : shown.badges)
        header->addWidget(badge(key, row));
    header->addStretch(1);
    if (shown.showsSwitch) {
        auto* toggle = new VorixSwitch(row);
        toggle->setObjectName(QStringLiteral("preferredDeviceSwitch"));
        // rebuild() matches the old and new switch of a device by this property.
        toggle->setProperty("deviceID", device.id);
        toggle->setAccessibleName(device.name);
        toggle->setChecked(shown.preferred);
        // Busy while a change of the preferred device is on its way.
        VorixBusyControl::setBusy(toggle, false);
        VorixBusyControl::setBusy(toggle,
            m_preferences
                && m_preferences->isOnItsWay(SettingsRecordController::Edit::preferredDevice));
        const QString id = device.id;
        // The switch has already flipped when clicked arrives, so it is first set back to the
        // stored preference; `on` still holds what the user asked for. With B preferred, a click
        // on A requests A while A's switch returns to off until a rebuild. A click on B itself
        // gives `on` false, and the empty target clears the preference.
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle, id, shown](bool on) {
            toggle->setChecked(shown.preferred);
            if (!m_preferences)
                return;
            const std::optional<QString> target = on ? std::optional<QString>(id) : std::nullopt;
            // The task captures copies of the controller pointer and the target but nothing of
            // this section, whose rows may be replaced before it ends.
            Vorix::startDetached(m_preferences,
                [c = m_preferences, target] { return c->setPreferredDevice(target); });
        });
        header->addWidget(toggle);
    } else {
        // A device without a switch shows in the same place whether it is online.
        auto* status = Parts::label(
            VorixL10n::text(shown.online ? Key::settingsDeviceOnline : Key::settingsDeviceOffline),
            VorixFont::system(11, QFont::Medium),
            shown.online ? ColorRole::success : ColorRole::textSubtle, row);
        status->setObjectName(QStringLiteral("deviceStatus"));
        header->addWidget(status);
    }
    layout->addLayout(header);

    auto* detail = new QHBoxLayout;
    detail->setSpacing(12);
    auto* subtitle = Parts::label(shown.subtitle, VorixFont::system(11), ColorRole::textMuted, row);
    subtitle->setObjectName(QStringLiteral("deviceSubtitle"));
    detail->addWidget(subtitle);
    // The time is optional, and without one the label is left out. It is converted to local time
    // before being formatted for the app's locale.
    if (device.lastSeenAt) {
        const QString time = VorixLocaleFormat::locale().toString(
            device.lastSeenAt->toLocalTime(), QLocale::ShortFormat);
        auto* seen = Parts::label(VorixL10n::text(Key::settingsLastSeen, { { u"time", time } }),
            VorixFont::system(11), ColorRole::textSubtle, row);
        seen->setObjectName(QStringLiteral("deviceLastSeen"));
        detail->addWidget(seen);
    }
    detail->addStretch(1);
    layout->addLayout(detail);

    auto* identity = Parts::label(VorixL10n::text(Key::settingsDeviceId, { { u"id", device.id } }),
        VorixFont::system(10), ColorRole::textSubtle, row);
    // Lets the user select the identifier with the mouse and copy it.
    identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(identity);
    // The divider belongs to the row, so it disappears with it and needs no care in rebuild().
    layout->addWidget(Parts::divider(row));
    return row;
}
