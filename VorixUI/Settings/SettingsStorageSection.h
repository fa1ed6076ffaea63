#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class SettingsDiagnosticsController;
class SettingsRow;
class VorixLabel;
class VorixSecondaryButton;
class VorixSheet;

// The storage section: where the application keeps its data on this computer and how much each
// folder holds, and clearing the caches after the user confirms. The shell's diagnostics give the
// data, log and cache folders; the local state folder (hidden files included) is measured here,
// on the thread pool, each time the section is shown and after clearing.
class SettingsStorageSection : public QWidget
{
    Q_OBJECT
public:
    // `diagnostics` may be null: its three rows then show the placeholder. Clearing empties
    // `cacheFolder` only when it lies strictly inside `userCaches` (empty: the user's cache
    // folder) and is reached through no link.
    SettingsStorageSection(SettingsDiagnosticsController* diagnostics, QString stateFolder,
        QString cacheFolder, QString userCaches = {}, QWidget* parent = nullptr);

    // The confirmation, and what it does when the user agrees.
    void requestClearCaches();
    VorixSheet* clearConfirmation() const;
    void clearCaches();
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // After each measurement of the state folder and after each clearing.
    void storageMeasured();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void updateTexts();
    void measureStateFolder();

    QPointer<SettingsDiagnosticsController> m_diagnostics;
    QString m_stateFolder;
    QString m_cacheFolder;
    QString m_userCaches;
    std::optional<quint64> m_stateBytes;
    bool m_busy = false;
    bool m_clearFailed = false;
    bool m_clearRefused = false;
    QPointer<VorixSheet> m_confirmation;

    SettingsRow* m_dataRow = nullptr;
    VorixLabel* m_dataSize = nullptr;
    SettingsRow* m_logsRow = nullptr;
    VorixLabel* m_logsSize = nullptr;
    SettingsRow* m_cachesRow = nullptr;
    VorixLabel* m_cachesSize = nullptr;
    SettingsRow* m_stateRow = nullptr;
    VorixLabel* m_stateSize = nullptr;
    VorixSecondaryButton* m_clear = nullptr;
    VorixLabel* m_error = nullptr;
};
