/*
 * Puts the settings sections in one scrolling column and scrolls to the chosen category instead of
 * switching pages. The constructor adds a section per category, or a notice where a needed
 * controller is null, and records section and title by category; setCategory() and updateTexts()
 * work from these records. Showing the page starts the controllers' loads, and the first show also
 * schedules the jump to the current category. Until that jump has run, setCategory() only stores
 * its value; afterwards it scrolls with an animation. forShell() ties a page to the shell's
 * navigation state.
 */
#include "VorixUI/Settings/SettingsContentView.h"

#include "Core/Auth/AuthController.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/LocalAgent/LoginItemController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/LiveSettingsDiagnosticsProvider.h"
#include "Core/Settings/SettingsPresentation.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Shell/ShellViewModel.h"

#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Settings/MobileSettingsCatalog.h"
#include "VorixUI/Settings/SettingsAboutSection.h"
#include "VorixUI/Settings/SettingsAccountSection.h"
#include "VorixUI/Settings/SettingsDevicesSection.h"
#include "VorixUI/Settings/SettingsHeartbeatSection.h"
#include "VorixUI/Settings/SettingsLanguageSection.h"
#include "VorixUI/Settings/SettingsModelsSection.h"
#include "VorixUI/Settings/SettingsStorageSection.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include "Support/AsyncKit.h"
#include "Support/BundleInfo.h"
#include "Support/StateFolder.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace Parts = SettingsViewParts;

SettingsContentView::SettingsContentView(
    const SettingsPageControllers& controllers, std::function<void()> onOpenVault, QWidget* parent)
    : QWidget(parent)
    , m_controllers(controllers)
{
    setObjectName(QStringLiteral("settingsContentView"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, VorixTheme::color(ColorRole::bg));
    setPalette(background);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    // Created without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("settingsCanvas"));
    canvas->setAutoFillBackground(true);
    canvas->setPalette(background);
    auto* canvasLayout = new QHBoxLayout(canvas);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(canvas);
    // The column takes the width up to this limit and the stretch after it the rest, so the
    // content stays at the left: a canvas of 1200 leaves 260 free on the right.
    column->setMaximumWidth(940);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(32);
    canvasLayout->addWidget(column, 1, Qt::AlignTop);
    canvasLayout->addStretch(0);
    m_scroll->setWidget(canvas);

    const SettingsPageControllers& c = m_controllers;
    // The order of these calls is the order on the page. The account section is not carded because
    // it brings cards of its own.
    addSection(SettingsCategory::accountSecurity,
        c.auth ? static_cast<QWidget*>(
            new SettingsAccountSection(c.auth, std::move(onOpenVault), column))
               : unavailable(column),
        false);
    addSection(
        SettingsCategory::language, new SettingsLanguageSection(c.preferences, column), true);
    // Both preferences and options are required here, while the spending cap is handed on even
    // when it is null.
    addSection(SettingsCategory::modelsServices,
        c.preferences && c.availableOptions ? static_cast<QWidget*>(
            new SettingsModelsSection(c.preferences, c.availableOptions, c.spendingCap, column))
                                            : unavailable(column),
        true);
    addSection(SettingsCategory::devices,
        c.devices
            ? static_cast<QWidget*>(new SettingsDevicesSection(c.devices, c.preferences, column))
            : unavailable(column),
        true);
    addSection(SettingsCategory::heartbeatMonitoring,
        c.heartbeat ? static_cast<QWidget*>(new SettingsHeartbeatSection(c.heartbeat, column))
                    : unavailable(column),
        true);
    addSection(SettingsCategory::about,
        new SettingsAboutSection(c.loginItem,
            SettingsPresentation::versionText(Vorix::BundleInfo::main().shortVersionString),
            column),
        true);
    // An empty folder in the controllers means the application's own default; a caller that sets
    // one replaces it, for this folder and the cache folder below.
    const QString stateFolder
        = c.stateFolder.isEmpty() ? Vorix::StateFolder::path() : c.stateFolder;
    const QString cacheFolder = c.cacheFolder.isEmpty()
        ? LiveSettingsDiagnosticsProvider::applicationFolders().caches
        : c.cacheFolder;
    addSection(SettingsCategory::storage,
        new SettingsStorageSection(
            c.diagnostics, stateFolder, cacheFolder, c.userCacheFolder, column),
        true);
    m_column->addStretch(1);
    // Headings and notices were created empty, so this must follow the last addSection().
    updateTexts();
}

SettingsContentView* SettingsContentView::forShell(
    ShellViewModel* model, const SettingsPageControllers& controllers, QWidget* parent)
{
    // The callback lives as long as the page, which may outlast the model; a guarded pointer makes
    // the vault button do nothing then.
    const QPointer<ShellViewModel> shell(model);
    auto* page = new SettingsContentView(
        controllers,
        [shell] {
            if (shell)
                shell->navigate(AppRoute::vault());
        },
        parent);
    if (model) {
        // The comparison keeps a settings change that leaves the category alone from pulling back
        // a page the reader has scrolled. The pointer needs no test, since this runs only from the
        // model's signal or directly below, where the model exists.
        const auto follow = [page, shell] {
            const SettingsCategory selected = shell->settingsState().selectedCategory;
            if (page->category() != selected)
                page->setCategory(selected);
        };
        // With the page as context, the connection ends when the page is destroyed, so the
        // captured page pointer is not used after that.
        connect(model, &ShellViewModel::settingsStateChanged, page, follow);
        // Takes over the category already selected. The page has not been shown yet, so this only
        // stores it for the first jump.
        follow();
    }
    return page;
}

VorixStateNotice* SettingsContentView::unavailable(QWidget* parent)
{
    auto* notice
        = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::neutral, parent);
    notice->setObjectName(QStringLiteral("settingsUnavailable"));
    // Remembered so that updateTexts() can fill in the texts, now and after a language change.
    m_unavailableNotices.append(notice);
    return notice;
}

void SettingsContentView::addSection(SettingsCategory category, QWidget* content, bool carded)
{
    // The content must come with a parent, as the section is created under that same one before
    // the content moves into it.
    auto* section = new QWidget(content->parentWidget());
    section->setObjectName(QStringLiteral("settingsSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* title
        = Parts::label(QString(), VorixFont::system(18, QFont::DemiBold), ColorRole::text, section);
    title->setObjectName(QStringLiteral("settingsSectionTitle"));
    layout->addWidget(title);
    if (carded) {
        auto* card
            = new VorixCard(std::nullopt, std::nullopt, nullptr, ColorRole::bgElevated, section);
        card->addContent(content);
        layout->addWidget(card);
    } else {
        content->setParent(section);
        layout->addWidget(content);
    }
    // A control of the section that leaves under the keyboard leaves it on the section.
    VorixKeyboardPlace::mark(section, QString());
    m_column->addWidget(section);
    // Both records get the same key together; updateTexts() relies on that when it looks up a
    // section by a title's key. A second call for one category would replace the first entry.
    m_sections.insert(category, section);
    m_titles.insert(category, title);
}

void SettingsContentView::setCategory(SettingsCategory category)
{
    m_category = category;
    if (m_scrolledOnce)
        scrollToCategory(true);
}

// The loads start again at each show, so a page that returns asks for current data, but the jump
// is made only once and a later show keeps the reader's scroll position.
void SettingsContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoads();
    if (!m_scrolledOnce) {
        // The layout settles once the page is on screen; scroll after that.
        QTimer::singleShot(0, this, [this] {
            // Set before scrolling, so later category changes scroll at once. A change made
            // between the show and this moment is not lost, because the category is read only now.
            m_scrolledOnce = true;
            scrollToCategory(false);
        });
    }
}

void SettingsContentView::startLoads()
{
    // Null controllers are skipped. The page starts the loads one after another and keeps no
    // handle on them, so none of them holds up the next or the display.
    const SettingsPageControllers& c = m_controllers;
    if (c.preferences)
        Vorix::startDetached(c.preferences, [p = QPointer(c.preferences)] { return p->load(); });
    if (c.availableOptions)
        Vorix::startDetached(
            c.availableOptions, [p = QPointer(c.availableOptions)] { return p->load(); });
    if (c.spendingCap)
        Vorix::startDetached(c.spendingCap, [p = QPointer(c.spendingCap)] { return p->load(); });
    if (c.devices)
        Vorix::startDetached(c.devices, [p = QPointer(c.devices)] { return p->refresh(); });
    if (c.heartbeat)
        Vorix::startDetached(c.heartbeat, [p = QPointer(c.heartbeat)] { return p->load(); });
    if (c.loginItem)
        c.loginItem->refresh();
}

void SettingsContentView::scrollToCategory(bool animated)
{
    // A category that has no section here, such as advanced, gives null and leaves the scroll
    // position as it is.
    QWidget* section = m_sections.value(m_category);
    if (!section)
        return;
    // The section's position and the bar's range both depend on the canvas size, so the canvas is
    // fitted to its content before they are read.
    m_scroll->widget()->adjustSize();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Leaves 24 above the heading, as the column's top margin does: a section at 24 gives 0, one
    // at 900 gives 876. If the bar ends at 700, the result is 700 and the section sits lower in
    // the view.
    const int target = qBound(
        bar->minimum(), section->mapTo(m_scroll->widget(), QPoint(0, 0)).y() - 24, bar->maximum());
    // A running animation would go on writing the bar's value, so it is stopped before a jump as
    // well as before a new animation.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    if (!animated) {
        bar->setValue(target);
        return;
    }
    // No start value is set, so the movement begins wherever the bar stands, even halfway through
    // a stopped one. The animation deletes itself when it stops.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsContentView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void SettingsContentView::updateTexts()
{
    for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it) {
        it.value()->setText(VorixL10n::text(MobileSettingsCatalog::titleKey(it.key())));
        // Gives the section the name its heading shows; the heading's text must be set first, as
        // it is read back here.
        m_sections.value(it.key())->setAccessibleName(it.value()->text());
    }
    for (VorixStateNotice* notice : std::as_const(m_unavailableNotices)) {
        notice->setTitle(VorixL10n::text(Key::settingsUnavailableTitle));
        notice->setDescription(VorixL10n::text(Key::settingsUnavailableDescription));
    }
}
