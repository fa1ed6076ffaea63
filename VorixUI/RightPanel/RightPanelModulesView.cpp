/*
 * Turns each set of inputs into notices and one module inside a scroll view. setInputs compares
 * what arrives with what is shown: equal notices stay, and a module whose key is unchanged is
 * handed the inputs instead of being rebuilt. When the key changes, the typed text is stored under
 * the old key, the old module is retired, and the new one takes the text stored for its own key. A
 * language change goes the same way, with a flag that forces the rebuild.
 */
#include "RightPanelModulesView.h"

#include "Core/L10n/VorixL10n.h"
#include "DashboardPanel.h"
#include "ExtraModule.h"
#include "ModulePlaceholder.h"
#include "RightPanelModuleRegistry.h"
#include "RightPanelViewHelpers.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/TypedText.h"
#include "VorixUI/Controls/VorixStateNotice.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using Kind = AppRoute::Kind;
using VorixL10n::Key;
namespace H = RightPanelViewHelpers;

RightPanelModulesView::RightPanelModulesView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rightPanelModules"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("rightPanelScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(VorixTheme::ColorRole::panel));
    scroll->setPalette(palette);
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(true);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    m_notices = new QVBoxLayout;
    m_notices->setSpacing(12);
    stack->addLayout(m_notices);
    m_moduleSlot = new QVBoxLayout;
    stack->addLayout(m_moduleSlot);
    // Takes the spare height, so a module shorter than the viewport stays at the top.
    stack->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // What the content needs changes with its module and texts; whoever lays this view out hears.
    content->installEventFilter(this);
}

QSize RightPanelModulesView::minimumSizeHint() const
{
    const QSize own = QWidget::minimumSizeHint();
    // Content that needs 300 px beside a 14 px scroll bar gives 314, as the frame width is 0
    // without a frame. The height is left alone because the content scrolls that way.
    const int needed = m_scroll->widget()->minimumSizeHint().width()
        + m_scroll->verticalScrollBar()->sizeHint().width() + 2 * m_scroll->frameWidth();
    return { std::max(own.width(), needed), own.height() };
}

bool RightPanelModulesView::eventFilter(QObject* watched, QEvent* event)
{
    // The request is only observed and still reaches the content; updateGeometry makes the layout
    // around this view ask for minimumSizeHint again.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// The vault has two keys, so a vault controller that appears or goes away changes the key and
// swaps the module although the route is the same.
QString RightPanelModulesView::moduleKey(const AppRoute& route, bool hasVaultController)
{
    if (route.kind() == Kind::settings)
        return {};
    if (route.kind() == Kind::vault)
        return hasVaultController ? QStringLiteral("vault:manager") : QStringLiteral("vault:panel");
    return route.routeID();
}

VorixStateNotice* RightPanelModulesView::degradedBanner(
    RightPanelDegradedReason reason, QWidget* parent)
{
    // A reason other than toolsUnavailable gets the credits text, so a new reason needs its own
    // case here.
    const Key description = reason == RightPanelDegradedReason::toolsUnavailable
        ? Key::rightPanelToolsUnavailable
        : Key::rightPanelCreditsUnavailable;
    auto* notice = new VorixStateNotice(VorixL10n::text(Key::rightPanelDegraded),
        VorixL10n::text(description), VorixStateNotice::Tone::warning, parent);
    notice->setObjectName(QStringLiteral("degradedBanner"));
    return notice;
}

void RightPanelModulesView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_inputs) {
        // What the user was typing survives the new build.
        const TypedText typed = m_module ? TypedText::take(m_module) : TypedText();
        // The key is the same after a language change, so without this flag setInputs would keep
        // the old module. The typed text has to be taken before that call, which replaces the
        // module.
        m_rebuildModule = true;
        // A copy, because setInputs assigns m_inputs and its argument would otherwise refer to the
        // very object being assigned.
        setInputs(RightPanelModuleInputs(*m_inputs));
        if (m_module)
            typed.restoreInto(m_module);
    }
    QWidget::changeEvent(event);
}

void RightPanelModulesView::setInputs(const RightPanelModuleInputs& inputs)
{
    // Kept so that a language change can replay the latest inputs.
    m_inputs = inputs;
    // The locale is part of the comparison, so a new language rebuilds the notices even when their
    // content is the same.
    const ShownNotices notices { VorixL10n::currentLocale(), inputs.isLoading, inputs.lastError,
        inputs.snapshot.degradedReasons };
    if (notices != m_shownNotices) {
        m_shownNotices = notices;
        H::clearLayout(m_notices);
        if (inputs.isLoading)
            m_notices->addWidget(H::loadingRow(Key::chatLoadingDescription, this));
        if (inputs.lastError && !inputs.lastError->isEmpty()) {
            auto* error = new VorixStateNotice(VorixL10n::text(Key::errorTitle), *inputs.lastError,
                VorixStateNotice::Tone::danger, this);
            error->setObjectName(QStringLiteral("errorNotice"));
            m_notices->addWidget(error);
        }
        for (RightPanelDegradedReason reason : inputs.snapshot.degradedReasons)
            m_notices->addWidget(degradedBanner(reason, this));
    }

    const QString key = moduleKey(inputs.route, !inputs.vaultController.isNull());
    // An empty key leaves no module, so the settings route comes in here on each call and builds
    // nothing. Past this block m_module is therefore expected to be set.
    if (key != m_moduleKey || !m_module || m_rebuildModule) {
        // Reading the flag also clears it, so one language change forces one build. A forced build
        // skips the stored text below, because changeEvent carries the text itself.
        const bool rebuild = std::exchange(m_rebuildModule, false);
        if (m_module && !rebuild && key != m_moduleKey) {
            // Going from row A to row B stores A's text under A; going back puts it into the new A
            // module and drops the entry. A module left without text removes its entry, so older
            // text can't come back.
            TypedText typed = TypedText::take(m_module);
            if (typed.hasText())
                m_typedByModule.insert(m_moduleKey, std::move(typed));
            else
                m_typedByModule.remove(m_moduleKey);
        }
        // Another module opens at its top, not where the one before was read.
        if (key != m_moduleKey)
            m_scroll->verticalScrollBar()->setValue(0);
        if (m_module) {
            m_moduleSlot->removeWidget(m_module);
            // Hidden at once, since retire deletes it later at the earliest and it is still a
            // child of this view.
            m_module->hide();
            retire(m_module);
            m_module = nullptr;
        }
        m_moduleKey = key;
        if (!key.isEmpty()) {
            m_module = makeModule(inputs);
            // Where the keyboard rests when a control of the module leaves under it and no
            // nearer place of the module takes it.
            VorixKeyboardPlace::mark(m_module, H::moduleTitle(inputs.route));
            m_moduleSlot->addWidget(m_module);
            if (!rebuild)
                if (const auto typed = m_typedByModule.constFind(key);
                    typed != m_typedByModule.cend()) {
                    typed->restoreInto(m_module);
                    m_typedByModule.erase(typed);
                }
        }
        // The new module got these inputs while it was built, so they aren't handed over a second
        // time.
        return;
    }
    m_module->setInputs(inputs);
}

QHash<QString, TypedText> RightPanelModulesView::typedByModule() const
{
    QHash<QString, TypedText> typed = m_typedByModule;
    // The live module's text replaces an entry stored under the same key, as it is the newer one.
    if (m_module)
        typed.insert(m_moduleKey, TypedText::take(m_module));
    return typed;
}

void RightPanelModulesView::takeOverTyped(const QHash<QString, TypedText>& typed, bool focus)
{
    for (auto row = typed.cbegin(); row != typed.cend(); ++row) {
        // The shown module is given its row even when that row holds no text; the other rows wait
        // in the table until their module is built.
        if (m_module && row.key() == m_moduleKey)
            row->restoreInto(m_module, focus);
        else if (row->hasText())
            m_typedByModule.insert(row.key(), *row);
        else
            m_typedByModule.remove(row.key());
    }
}

void RightPanelModulesView::retire(RightPanelModule* module)
{
    // A sheet the module opened (an editor, an item in full) stays open with it: the module
    // waits, hidden, until the last such sheet is answered, so the answer still reaches its card.
    QList<QDialog*> open;
    // The search is recursive, so a sheet opened by a widget deep inside the module counts too.
    for (QDialog* sheet : module->findChildren<QDialog*>()) {
        if (sheet->isVisible())
            open.append(sheet);
    }
    if (open.isEmpty()) {
        module->deleteLater();
        return;
    }
    // The handlers share one counter: with two sheets open it goes from 2 to 1 on the first
    // answer, and the second brings it to 0 and deletes the module. The module is the connection's
    // context, so no handler runs once it is gone.
    auto left = std::make_shared<qsizetype>(open.size());
    for (QDialog* sheet : std::as_const(open)) {
        connect(sheet, &QDialog::finished, module, [module, left] {
            if (--*left == 0)
                module->deleteLater();
        });
    }
}

// The order of the checks matters: a registered factory wins over the built-in dashboard, while a
// vault without a controller is settled before the registry is asked, so its factory isn't called
// then.
RightPanelModule* RightPanelModulesView::makeModule(const RightPanelModuleInputs& inputs)
{
    const Kind kind = inputs.route.kind();
    if (kind == Kind::dashboard) {
        if (auto factory = RightPanelModuleRegistry::moduleFactory(kind))
            return factory(inputs, this);
        return new DashboardPanel(inputs, this);
    }
    // Without a vault controller the vault is a module like the extras: its title, and a badge
    // saying it is unsupported until the snapshot gives it a status.
    if (kind == Kind::vault && inputs.vaultController.isNull())
        return new ExtraModule(inputs, this);
    if (auto factory = RightPanelModuleRegistry::moduleFactory(kind))
        return factory(inputs, this);
    QString extrasKey;
    // These kinds pass their route ID to the placeholder as the extras key; the others leave it
    // empty. The vault gets this far only with a controller but no factory.
    switch (kind) {
    case Kind::knowledge:
    case Kind::vault:
    case Kind::heartbeat:
    case Kind::localExecutor:
    case Kind::browserTools:
        extrasKey = inputs.route.routeID();
        break;
    default:
        break;
    }
    auto* placeholder = new ModulePlaceholder(H::moduleTitle(inputs.route), extrasKey, this);
    // The placeholder's constructor takes no inputs, and setInputs returns right after a build, so
    // the first set is handed over here.
    placeholder->setInputs(inputs);
    return placeholder;
}
