#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AvailableOptionsController;
class QComboBox;
class SettingsCostBudgetChip;
class SettingsCostBudgetGrid;
class SettingsRow;
class SpendingCapController;
class UserPreferencesController;
class VorixLabel;
class VorixSwitch;

// The models and services section: the preferred provider and model, automatic model choice for
// dispatched work, and the monthly cost budget. Each control starts one controller call and shows
// only what the controllers publish, so a refused change shows the old value with the error.
// Without a spending cap controller the budget rows are left out.
class SettingsModelsSection : public QWidget
{
    Q_OBJECT
public:
    SettingsModelsSection(UserPreferencesController* preferences,
        AvailableOptionsController* options, SpendingCapController* spendingCap,
        QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void updateTexts();
    void choose(QComboBox* picker, int index);

    QPointer<UserPreferencesController> m_preferences;
    QPointer<AvailableOptionsController> m_options;
    QPointer<SpendingCapController> m_spendingCap;

    SettingsRow* m_providerRow = nullptr;
    QComboBox* m_provider = nullptr;
    SettingsRow* m_modelRow = nullptr;
    QComboBox* m_model = nullptr;
    VorixLabel* m_preferencesError = nullptr;
    VorixLabel* m_routingHeading = nullptr;
    SettingsRow* m_dispatchRow = nullptr;
    VorixSwitch* m_dispatch = nullptr;
    VorixLabel* m_dispatchHelper = nullptr;
    SettingsRow* m_budgetRow = nullptr;
    SettingsCostBudgetGrid* m_budgetGrid = nullptr;
    QList<SettingsCostBudgetChip*> m_chips;
    VorixLabel* m_capError = nullptr;
};
