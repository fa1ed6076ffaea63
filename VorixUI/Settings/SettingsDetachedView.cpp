/*
 * Builds the desktop settings screen: a header above a category list and the settings page. The
 * header's category menu and closing go through the shell model, whose settingsStateChanged and
 * sidebarStateChanged signals lead to refresh(), which reselects the row and shows or hides the
 * sidebar button. Escape clicks the close button, so keyboard and mouse share one path, and
 * closing a separate window passes through closeEvent() to the same model call. The header
 * controls are created with empty texts, so the constructor must end with updateTexts(). The model
 * is held weakly and tested for null before use.
 */
#include "VorixUI/Settings/SettingsDetachedView.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "Core/L10n/VorixL10n.h"
#include "Shell/ShellViewModel.h"

#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/Settings/SettingsCategoryButton.h"
#include "VorixUI/Settings/SettingsContentView.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace Parts = SettingsViewParts;

namespace {

// Sets the list's fixed width and also enters the threshold in resizeEvent(); the two have to
// agree, or the page gets less room than was reckoned.
constexpr int settingsCategoryListWidth = 280;
// The page's margins, a row's label column and a picker at its widest, with room to spare.
constexpr int narrowestSettingsPageWidth = 480;

// One category of the list: symbol and title, in the accent colour and semibold when selected.
class SettingsCategoryRow : public SettingsCategoryButton
{
public:
    SettingsCategoryRow(MobileSettingsCatalog::Item item, ShellViewModel* model, QWidget* parent)
        : SettingsCategoryButton(std::move(item), model, parent)
    {
        setObjectName(QStringLiteral("settingsCategoryRow"));
        setFixedHeight(44);
    }

    QSize sizeHint() const override { return { 280, 44 }; }

protected:
    // Draws the whole row without the base class: the hover fill goes first, because the symbol,
    // title and focus ring have to lie on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), VorixTheme::color(ColorRole::rowHover));
        const bool selected = isSelected();
        // A 16-pixel box centred in the row: at height 44 its top is at (44 - 16) / 2 = 14.
        const QRectF icon(24, (height() - 16) / 2.0, 16, 16);
        VorixSymbols::paint(&painter, icon, item().icon, 14,
            VorixTheme::color(selected ? ColorRole::accent : ColorRole::textMuted));
        painter.setFont(VorixFont::system(13, selected ? QFont::DemiBold : QFont::Normal));
        painter.setPen(VorixTheme::color(selected ? ColorRole::accent : ColorRole::text));
        // The title starts 12 pixels after the symbol and stops 24 before the edge. In a row 280
        // wide, icon.right() is 24 + 16 = 40, so the text starts at 52 and has 280 - 40 - 12 - 24
        // = 204 pixels.
        painter.drawText(QRectF(icon.right() + 12, 0, width() - icon.right() - 12 - 24, height()),
            Qt::AlignLeading | Qt::AlignVCenter, text());
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()).adjusted(4, 2, -4, -2), 6);
    }
    // paintEvent() reads underMouse() only while painting, so the pointer's arrival has to request
    // a repaint, as its departure does below.
    void enterEvent(QEnterEvent* event) override
    {
        update();
        SettingsCategoryButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        SettingsCategoryButton::leaveEvent(event);
    }
};

} // namespace

// With a null `model` no model signal is connected, no row is selected by refresh(), and the close
// button acts only if the view is a window.
SettingsDetachedView::SettingsDetachedView(ShellViewModel* model,
    const SettingsPageControllers& controllers, std::function<void()> onShowSidebar,
    QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onShowSidebar(std::move(onShowSidebar))
{
    setObjectName(QStringLiteral("settingsDetachedView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    header->setFixedHeight(72);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    headerLayout->setSpacing(6);
    m_showSidebar = new VorixIconButton(QStringLiteral("sidebar.left"), QString(), header);
    m_showSidebar->setObjectName(QStringLiteral("showSidebarButton"));
    headerLayout->addWidget(m_showSidebar);
    m_title
        = Parts::label(QString(), VorixFont::system(16, QFont::DemiBold), ColorRole::text, header);
    headerLayout->addWidget(m_title);
    // The chevron beside the title looks like a menu, so it is one: the categories, as the list
    // below offers them, for a keyboard or a narrow window.
    m_categoryMenu = new VorixIconButton(QStringLiteral("chevron.down"), QString(), header);
    m_categoryMenu->setObjectName(QStringLiteral("settingsCategoryMenuButton"));
    headerLayout->addWidget(m_categoryMenu);
    headerLayout->addStretch(1);
    m_close = new VorixIconButton(QStringLiteral("xmark"), QString(), header);
    m_close->setObjectName(QStringLiteral("closeSettingsButton"));
    headerLayout->addWidget(m_close);
    layout->addWidget(header);
    layout->addWidget(Parts::divider(this, ColorRole::border));

    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto* list = new QWidget(this);
    m_categoryList = list;
    list->setObjectName(QStringLiteral("settingsCategoryList"));
    list->setFixedWidth(settingsCategoryListWidth);
    list->setAutoFillBackground(true);
    QPalette listPalette = list->palette();
    // autoFillBackground paints with the palette's Window colour, so the theme colour has to be
    // put in that role.
    listPalette.setColor(QPalette::Window, VorixTheme::color(ColorRole::bg));
    list->setPalette(listPalette);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 16, 0, 16);
    listLayout->setSpacing(0);
    // No edition modules exist for this application, so the list never offers their categories.
    for (const MobileSettingsCatalog::Item& item : MobileSettingsCatalog::visibleItems(false)) {
        auto* row = new SettingsCategoryRow(item, model, list);
        listLayout->addWidget(row);
        m_rows.append(row);
    }
    // The stretch takes up the spare height and keeps the rows together at the top.
    listLayout->addStretch(1);
    main->addWidget(list);
    auto* separator = new QFrame(this);
    // Kept as a member because resizeEvent() hides the line together with the list.
    m_listSeparator = separator;
    separator->setFixedWidth(1);
    separator->setAutoFillBackground(true);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::Window, VorixTheme::color(ColorRole::border));
    separator->setPalette(separatorPalette);
    main->addWidget(separator);

    // The page follows the model's selected category by itself, so refresh() only has to care for
    // the rows and the sidebar button.
    m_page = SettingsContentView::forShell(model, controllers, this);
    main->addWidget(m_page, 1);
    layout->addLayout(main, 1);

    connect(
        m_categoryMenu, &QAbstractButton::clicked, this, &SettingsDetachedView::openCategoryMenu);
    connect(m_showSidebar, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test.
        if (m_onShowSidebar)
            m_onShowSidebar();
    });
    // For a window, close() leads to closeEvent(), which does the navigation. Embedded in the
    // shell there is no window to close, so the model is told directly. The choice is made at
    // click time, so it follows a later change of parent.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (isWindow())
            close();
        else if (m_model)
            m_model->returnToSessionAnchoredRoute();
    });
    if (m_model) {
        connect(
            m_model, &ShellViewModel::settingsStateChanged, this, &SettingsDetachedView::refresh);
        connect(
            m_model, &ShellViewModel::sidebarStateChanged, this, &SettingsDetachedView::refresh);
    }
    updateTexts();
}

void SettingsDetachedView::keyPressEvent(QKeyEvent* event)
{
    // Key events climb to the parent when the focused child leaves them unaccepted, so an Escape
    // that a child consumes does not close the settings. Accepting it here stops it from climbing
    // further.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_close->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsDetachedView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // std::exchange sets the flag and returns its old value, so the focus is placed on the first
    // show alone; later shows leave the keyboard where it is.
    if (std::exchange(m_shownOnce, true))
        return;
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        return;
    // The shown category's first control, else the page's, else the header's.
    for (QWidget* root : { m_page->section(m_page->category()), static_cast<QWidget*>(m_page),
             static_cast<QWidget*>(this) }) {
        // section() gives null for a category without a section; that counts as having no
        // controls, and the search moves on to the whole page.
        const QList<QWidget*> controls
            = root ? VorixTabOrder::readingOrder(root) : QList<QWidget*> {};
        if (!controls.isEmpty()) {
            VorixTabOrder::focusWhenShown(controls.constFirst());
            return;
        }
    }
}

void SettingsDetachedView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

// The route is checked because the shell may already have left settings, for instance for the
// vault; going back then would pull the user off the new route.
void SettingsDetachedView::closeEvent(QCloseEvent* event)
{
    // Only the window goes: the controllers belong to the shell and keep every value.
    if (m_model && m_model->route().kind() == AppRoute::Kind::settings)
        m_model->returnToSessionAnchoredRoute();
    QWidget::closeEvent(event);
}

// Measures the whole view, not the page, so hiding the list does not change the measured width and
// the two states cannot alternate.
void SettingsDetachedView::resizeEvent(QResizeEvent* event)
{
    // The 1 is the separator: 280 + 1 + 480 = 761, so the list shows at 761 pixels and is gone at
    // 760.
    const bool roomForList = width() >= settingsCategoryListWidth + 1 + narrowestSettingsPageWidth;
    m_categoryList->setVisible(roomForList);
    m_listSeparator->setVisible(roomForList);
    QWidget::resizeEvent(event);
}

// Also runs on a language change. The title is set before the window title, which copies it, and
// refresh() follows for the state-dependent parts.
void SettingsDetachedView::updateTexts()
{
    m_title->setText(VorixL10n::text(Key::commonSettings));
    setWindowTitle(m_title->text());
    m_showSidebar->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
    m_categoryMenu->setAccessibleName(VorixL10n::text(Key::settingsCategoryMenu));
    m_categoryMenu->setToolTip(m_categoryMenu->accessibleName());
    m_close->setAccessibleName(VorixL10n::text(Key::commonCloseSettings));
    m_close->setToolTip(m_close->accessibleName());
    refresh();
}

// The menu is built anew for each opening, so its check mark matches the current selection. It
// deletes itself on closing, so the returned pointer must not be kept beyond that.
QMenu* SettingsDetachedView::openCategoryMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("settingsCategoryMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Without a model, accountSecurity merely fills the variable: hasSelection keeps every entry
    // unchecked.
    const bool hasSelection = !m_model.isNull();
    const SettingsCategory selected = hasSelection ? m_model->settingsState().selectedCategory
                                                   : SettingsCategory::accountSecurity;
    for (const MobileSettingsCatalog::Item& item : MobileSettingsCatalog::visibleItems(false)) {
        QAction* action = menu->addAction(VorixAccessibleText::mnemonicSafe(item.title));
        action->setCheckable(true);
        action->setChecked(hasSelection && item.category == selected);
        // Copied because `item` refers into a list that is gone by the time the action fires.
        const SettingsCategory category = item.category;
        connect(action, &QAction::triggered, this, [this, category] {
            if (m_model)
                m_model->navigate(AppRoute::settings(category));
        });
    }
    VorixMenuPopup::popupBelow(menu, m_categoryMenu);
    return menu;
}

void SettingsDetachedView::refresh()
{
    // A null model counts as a visible sidebar, which keeps the button hidden.
    const bool sidebarHidden = m_model && !m_model->sidebarState().isVisible;
    m_showSidebar->setVisible(m_onShowSidebar && sidebarHidden);
    if (!m_model)
        return;
    SettingsCategoryButton::select(m_rows, m_model->settingsState().selectedCategory);
}
