/*
 * Shows the sizes and paths of four folders and clears the cache folder after a confirmation.
 * Three sizes come from the diagnostics snapshot, while the state folder is measured here by a
 * detached task each time the section is shown. Clearing runs from the button through the
 * confirmation sheet to a second task, which records the outcome, asks the diagnostics for new
 * sizes and measures the state folder again. The tasks only store their results in members, and
 * refresh() turns these into texts, the busy state and the error line.
 */
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Settings/SettingsStorageSection.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/Settings/LocalFolderUsage.h"
#include "Core/Settings/SettingsDiagnosticsController.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Settings/SettingsRow.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include "Support/AsyncKit.h"

#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace Parts = SettingsViewParts;

namespace {

// Hands the size label back through the reference, so the caller can update it later. The row owns
// the label.
SettingsRow* folderRow(QWidget* parent, VorixLabel*& size, const QString& name)
{
    auto* row = new SettingsRow(parent);
    row->setObjectName(name);
    size = Parts::label(QString(), VorixFont::system(13), ColorRole::text, row);
    size->setObjectName(QStringLiteral("folderSize"));
    size->setContentsMargins(0, 8, 0, 0);
    row->addValue(size);
    return row;
}

} // namespace

SettingsStorageSection::SettingsStorageSection(SettingsDiagnosticsController* diagnostics,
    QString stateFolder, QString cacheFolder, QString userCaches, QWidget* parent)
    : QWidget(parent)
    , m_diagnostics(diagnostics)
    , m_stateFolder(QDir::cleanPath(stateFolder))
    , m_cacheFolder(QDir::cleanPath(cacheFolder))
    , m_userCaches(userCaches.isEmpty()
              ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
              : userCaches)
{
    setObjectName(QStringLiteral("settingsStorageSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_dataRow = folderRow(this, m_dataSize, QStringLiteral("storageDataRow"));
    m_logsRow = folderRow(this, m_logsSize, QStringLiteral("storageLogsRow"));
    m_cachesRow = folderRow(this, m_cachesSize, QStringLiteral("storageCachesRow"));
    m_stateRow = folderRow(this, m_stateSize, QStringLiteral("storageStateRow"));
    for (QWidget* row : { m_dataRow, m_logsRow, m_cachesRow, m_stateRow })
        layout->addWidget(row);
    layout->addWidget(Parts::divider(this));
    m_clear = new VorixSecondaryButton(QString(), std::nullopt, this);
    m_clear->setObjectName(QStringLiteral("clearCachesButton"));
    layout->addWidget(m_clear, 0, Qt::AlignLeading);
    m_error = Parts::errorLine(this);
    layout->addWidget(m_error);

    connect(m_clear, &QAbstractButton::clicked, this, &SettingsStorageSection::requestClearCaches);
    if (m_diagnostics)
        connect(m_diagnostics, &SettingsDiagnosticsController::snapshotChanged, this,
            &SettingsStorageSection::refresh);
    // Needs the rows, the button and the error line, since it ends in refresh().
    updateTexts();
}

void SettingsStorageSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The folder can change while the section is hidden, so each show measures it again.
    measureStateFolder();
}

void SettingsStorageSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void SettingsStorageSection::measureStateFolder()
{
    // The task gets a copy of the path and a guarded pointer, because the section may be destroyed
    // while the measuring runs.
    Vorix::startDetached(
        this, [self = QPointer(this), path = m_stateFolder]() -> QCoro::Task<void> {
            auto measuring = LocalFolderUsage::measure(path, true);
            const quint64 bytes = co_await std::move(measuring);
            // After the wait the section may be gone, and no member may be touched before this
            // test.
            if (!self)
                co_return;
            self->m_stateBytes = bytes;
            self->refresh();
            // Sent after refresh(), so a listener already finds the new size in the row.
            Q_EMIT self->storageMeasured();
        });
}

VorixSheet* SettingsStorageSection::clearConfirmation() const { return m_confirmation; }

void SettingsStorageSection::requestClearCaches()
{
    VorixSheet::raiseOrOpen(m_confirmation, [this] {
        // Built when it is opened, so its texts are in the language shown at that time.
        auto* sheet = new VorixSheet(VorixL10n::text(Key::settingsStorageClearCachesTitle), this);
        sheet->setObjectName(QStringLiteral("clearCachesConfirmation"));
        auto* message = Parts::label(VorixL10n::text(Key::settingsStorageClearCachesMessage),
            VorixFont::system(13), ColorRole::textMuted, sheet);
        message->setWordWrap(true);
        sheet->addRow(message);
        // The very path that clearCaches() passes on, so the user confirms the folder that is
        // really meant. It can be selected and copied.
        auto* path
            = Parts::label(m_cacheFolder, VorixFont::monospaced(12), ColorRole::textSubtle, sheet);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        sheet->addRow(path);
        auto* cancel = sheet->addSecondaryButton(VorixL10n::text(Key::commonCancel));
        cancel->setObjectName(QStringLiteral("clearCachesCancel"));
        connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
        auto* confirm
            = sheet->addDestructiveButton(VorixL10n::text(Key::settingsStorageClearCachesConfirm));
        confirm->setObjectName(QStringLiteral("clearCachesConfirm"));
        connect(confirm, &QAbstractButton::clicked, this, [this, sheet] {
            // The sheet closes first; progress and any error then appear in the section itself.
            sheet->accept();
            clearCaches();
        });
        return sheet;
    });
}

// Runs one clearing at a time. m_busy is set before the task starts and reset when it ends, and
// refresh() shows it on the button.
void SettingsStorageSection::clearCaches()
{
    // The button is not the only way in: a sheet can be confirmed while an earlier clearing still
    // runs, and that second request is dropped.
    if (m_busy)
        return;
    m_busy = true;
    refresh();
    // Both paths are copied into the task. The root goes along because the cache folder must lie
    // inside it to be cleared.
    Vorix::startDetached(this,
        [self = QPointer(this), path = m_cacheFolder, root = m_userCaches]() -> QCoro::Task<void> {
            auto clearing = LocalFolderUsage::clearCacheFolder(path, root);
            const LocalFolderUsage::CacheClearing result = co_await std::move(clearing);
            if (!self)
                co_return;
            self->m_busy = false;
            // Both flags are set from each result, so a later success also removes the error of an
            // earlier attempt.
            self->m_clearRefused = result == LocalFolderUsage::CacheClearing::refused;
            self->m_clearFailed = result == LocalFolderUsage::CacheClearing::incomplete;
            // Runs as a task of its own, and the new cache size arrives later through
            // snapshotChanged.
            if (self->m_diagnostics)
                Vorix::startDetached(
                    self->m_diagnostics, [d = self->m_diagnostics] { return d->refresh(); });
            self->refresh();
            // The state folder is not part of the snapshot, so it needs its own new measurement.
            self->measureStateFolder();
        });
}

void SettingsStorageSection::updateTexts()
{
    m_dataRow->setLabel(VorixL10n::text(Key::settingsApplicationSupport));
    m_logsRow->setLabel(VorixL10n::text(Key::settingsLogs));
    m_cachesRow->setLabel(VorixL10n::text(Key::settingsCaches));
    m_stateRow->setLabel(VorixL10n::text(Key::settingsStorageStateFolder));
    m_clear->setText(VorixL10n::text(Key::settingsStorageClearCaches));
    // The measuring text, the written sizes and the error also depend on the language, so they are
    // renewed too.
    refresh();
}

void SettingsStorageSection::refresh()
{
    // Without a diagnostics controller the placeholder supplies the texts, so the rows are never
    // left without content.
    const StorageDiagnostics& storage = m_diagnostics
        ? m_diagnostics->snapshot().storage
        : SettingsDiagnosticsSnapshot::placeholder().storage;
    // A measured size is written in the language shown now, also after a switch.
    const auto size = [](const std::optional<quint64>& bytes, const QString& text) {
        return bytes ? LocalFolderUsage::sizeText(*bytes) : text;
    };
    m_dataSize->setText(size(storage.applicationSupportBytes, storage.applicationSupportSize));
    m_dataRow->setCaption(storage.applicationSupportPath);
    m_logsSize->setText(size(storage.logsBytes, storage.logsSize));
    m_logsRow->setCaption(storage.logsPath);
    m_cachesSize->setText(size(storage.cachesBytes, storage.cachesSize));
    // Names the folder that the button below would clear, taken from the member and not from the
    // snapshot.
    m_cachesRow->setCaption(m_cacheFolder);
    // The measuring text appears only before the first result. Later measurements leave the old
    // size in place until the new one is there.
    m_stateSize->setText(m_stateBytes ? LocalFolderUsage::sizeText(*m_stateBytes)
                                      : VorixL10n::text(Key::settingsStorageMeasuring));
    m_stateRow->setCaption(m_stateFolder);
    VorixBusyControl::setBusy(m_clear, m_busy);
    std::optional<QString> error;
    // One result sets at most one of the two flags. With neither set, the error stays empty and
    // showError() gets no text.
    if (m_clearRefused)
        error = VorixL10n::text(Key::settingsStorageClearRefused);
    else if (m_clearFailed)
        error = VorixL10n::text(Key::settingsStorageClearFailed);
    Parts::showError(m_error, error);
}
