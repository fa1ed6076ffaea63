#pragma once

#include "SettingsPageControllers.h"
#include "Shell/AppRoute.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;
class ShellViewModel;
class VorixLabel;
class VorixStateNotice;

// The settings page: one scrolling column with every section under its category's title. The
// selected category scrolls its section to the top (without animation the first time). Each time
// the page is shown it loads the preferences, options, spending cap, devices, heartbeat settings
// and the login item; the shell alone refreshes the diagnostics.
class SettingsContentView : public QWidget
{
    Q_OBJECT
public:
    // `onOpenVault` may be empty: the vault button then does nothing.
    SettingsContentView(const SettingsPageControllers& controllers,
        std::function<void()> onOpenVault, QWidget* parent = nullptr);

    // The page as the shell's settings hosts show it: it follows the selected category of
    // `model`, and its vault button navigates `model` to the vault.
    static SettingsContentView* forShell(
        ShellViewModel* model, const SettingsPageControllers& controllers, QWidget* parent);

    SettingsCategory category() const { return m_category; }
    void setCategory(SettingsCategory category);

    // The categories the page has a section for, in page order.
    QList<SettingsCategory> sections() const { return m_sections.keys(); }
    QWidget* section(SettingsCategory category) const { return m_sections.value(category); }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void addSection(SettingsCategory category, QWidget* content, bool carded);
    VorixStateNotice* unavailable(QWidget* parent);
    void startLoads();
    void scrollToCategory(bool animated);
    void updateTexts();

    SettingsPageControllers m_controllers;
    SettingsCategory m_category = SettingsCategory::accountSecurity;
    bool m_scrolledOnce = false;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QMap<SettingsCategory, QWidget*> m_sections;
    QMap<SettingsCategory, VorixLabel*> m_titles;
    QList<VorixStateNotice*> m_unavailableNotices;
    QPointer<QPropertyAnimation> m_scrollAnimation;
};
