/*
 * Runs a folder dialog as a coroutine: it opens the dialog, suspends until that finishes or is
 * destroyed, and returns the chosen path, or nullopt when nothing was accepted.
 */
#include "FileDialogDirectoryPicker.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/CancelToken.h"

#include <QCoroSignal>
#include <QFileDialog>

FileDialogDirectoryPicker::FileDialogDirectoryPicker(QWidget* parent)
    : m_parent(parent)
{
}

QCoro::Task<std::optional<QString>> FileDialogDirectoryPicker::pickDirectory(QString message)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, message);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, selectLabel());
    // Resumed once, when the dialog finishes or is destroyed with its parent.
    Vorix::CancelState waker;
    std::optional<QString> chosen;
    // The waker is the connection's context, so these lambdas, which refer to the coroutine's
    // locals, are disconnected once it goes.
    QObject::connect(dialog, &QDialog::finished, &waker, [&, dialog](int result) {
        if (result == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().first();
        waker.cancel();
    });
    QObject::connect(dialog, &QObject::destroyed, &waker, [&waker] { waker.cancel(); });
    dialog->open();
    // If the dialog has already ended, the signal has passed and waiting for it would never
    // resume.
    if (!waker.isCancelled())
        co_await qCoro(&waker, &Vorix::CancelState::cancelled);
    co_return chosen;
}

QString FileDialogDirectoryPicker::selectLabel()
{
    return VorixL10n::text(VorixL10n::Key::settingsDirectoryPickerSelect);
}
