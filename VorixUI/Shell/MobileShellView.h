#pragma once

#include "ShellControllers.h"

#include "Shell/AppRoute.h"
#include "VorixUI/Controls/TypedText.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CenterChatView;
class ChatPaneModel;
class ModulesPane;
class ModulesSheet;
class QAbstractButton;
class QStackedWidget;
class SessionsSheet;
class ShellViewModel;
class VorixLabel;

namespace Vorix {
class UserDefaults;
}

// The compact tabs, in the tab bar's order.
enum class MobileTab { dashboard, chat, toolkit, usage, settings };

// The whole shell while the window is narrower than 700 pixels: five bottom tabs instead of
// columns (the dashboard, toolkit and usage modules, the chat, the settings). The session list
// and the session's context (its working memory), which the desktop shows in the sidebar and
// the right panel, open as sheets over the chat tab. It owns no controller: it reads the shell's
// navigation model and controllers and acts only through them. It starts on the chat tab with
// both sheets closed; the shell builds a new one each time the window becomes narrow.
class MobileShellView : public QWidget
{
    Q_OBJECT
public:
    // Builds what the settings tab shows below its header; absent: an empty page.
    using SettingsBodyFactory = std::function<QWidget*(QWidget* parent)>;

    MobileShellView(ShellViewModel* model, const ShellControllers& controllers,
        Vorix::UserDefaults* defaults, SettingsBodyFactory makeSettingsBody = {},
        QWidget* parent = nullptr);

    MobileTab selectedTab() const { return m_selectedTab; }
    void selectTab(MobileTab tab);
    QAbstractButton* tabButton(MobileTab tab) const;
    QWidget* tabPage(MobileTab tab) const;
    // The modules of the dashboard, toolkit and usage tabs (null for the others).
    ModulesPane* modulesTab(MobileTab tab) const;

    // Null without a chat controller.
    CenterChatView* chatView() const { return m_chatView; }
    ChatPaneModel* chatPaneModel() const { return m_chatModel; }

    // The chat column's session and right panel buttons open these; each is null while closed.
    void showSessionsSheet();
    void showModulesSheet();
    // Takes over what the other layout's modules hold (by module row) for the modules that this
    // layout shows only in the modules sheet: the sheet shows it when it opens. With `keyboardAt`
    // (where the field that had the keyboard is), the sheet opens now there, with the keyboard in
    // that field.
    void takeOverSheetTyped(
        const QHash<QString, TypedText>& typed, const std::optional<AppRoute>& keyboardAt);
    SessionsSheet* sessionsSheet() const;
    ModulesSheet* modulesSheet() const;

    // The routes the modules sheet offers: those of the right panel that belong to the session.
    static QList<AppRoute> modulesSheetRoutes();

    // The title row of a compact tab: the title and the running pill.
    static QWidget* compactHeader(
        const QString& title, VorixTheme::ColorRole background, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Tab
    {
        MobileTab tab;
        QAbstractButton* button = nullptr;
        QWidget* page = nullptr;
        ModulesPane* modules = nullptr;
    };

    QWidget* makeModulesTab(const AppRoute& route);
    QWidget* makeChatTab();
    QWidget* makeSettingsTab(const SettingsBodyFactory& makeBody);
    void updateTexts();

    QPointer<ShellViewModel> m_model;
    ShellControllers m_controllers;
    Vorix::UserDefaults* m_defaults;
    MobileTab m_selectedTab = MobileTab::chat;
    QList<Tab> m_tabs;
    QStackedWidget* m_pages = nullptr;
    CenterChatView* m_chatView = nullptr;
    ChatPaneModel* m_chatModel = nullptr;
    QPointer<SessionsSheet> m_sessionsSheet;
    QPointer<ModulesSheet> m_modulesSheet;
    // What the other layout's modules held for the modules sheet, until it opens.
    QHash<QString, TypedText> m_sheetTyped;
};
