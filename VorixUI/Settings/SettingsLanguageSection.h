#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class SettingsRow;
class UserPreferencesController;
class VorixLabel;

// The language section: the seven interface languages, each named in its own language. Choosing
// one stores it and relabels every open window at once.
class SettingsLanguageSection : public QWidget
{
    Q_OBJECT
public:
    // `preferences` may be null: its error line is then never shown.
    explicit SettingsLanguageSection(
        UserPreferencesController* preferences, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<UserPreferencesController> m_preferences;
    SettingsRow* m_row = nullptr;
    QComboBox* m_picker = nullptr;
    VorixLabel* m_error = nullptr;
};
