#pragma once

#include <QString>

#include <functional>

class QWidget;
class VorixSheet;

// A question before a session change that cannot be undone (deleting a session): a sheet with a
// message, a cancel button and a confirm button. `onConfirm` runs when the confirm button is
// pressed; `onCancel` when the sheet goes any other way (Cancel, Escape, closed). Opened with
// open(); the sheet deletes itself when it closes.
namespace SessionConfirmationSheet {

VorixSheet* open(QWidget* parent, const QString& title, const QString& message,
    const QString& confirmText, const QString& cancelText, std::function<void()> onConfirm,
    std::function<void()> onCancel);

} // namespace SessionConfirmationSheet
