/*
 * Builds a question sheet and sends its outcome to one of two callbacks, with a shared flag
 * deciding which one.
 */
#include "SessionConfirmationSheet.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Theme/VorixFont.h"

#include <memory>

namespace SessionConfirmationSheet {

VorixSheet* open(QWidget* parent, const QString& title, const QString& message,
    const QString& confirmText, const QString& cancelText, std::function<void()> onConfirm,
    std::function<void()> onCancel)
{
    auto* sheet = new VorixSheet(title, parent);
    sheet->setObjectName(QStringLiteral("confirmationSheet"));
    auto* text = new VorixLabel(message, VorixFont::system(13), VorixTheme::ColorRole::textMuted);
    text->setObjectName(QStringLiteral("confirmationMessage"));
    text->setWordWrap(true);
    sheet->addRow(text);
    auto* cancel = sheet->addSecondaryButton(cancelText);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirm = sheet->addDestructiveButton(confirmText);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    // Lives on the heap because both closures outlast this function; it tells the finished handler
    // whether the confirm button was what closed the sheet.
    auto confirmed = std::make_shared<bool>(false);
    QObject::connect(confirm, &QAbstractButton::clicked, sheet, [sheet, confirmed, onConfirm] {
        if (*confirmed)
            return;
        *confirmed = true;
        // Runs while the sheet is still open. The flag is already set, so a second click arriving
        // during the callback does nothing, and accept() below does not also trigger onCancel.
        if (onConfirm)
            onConfirm();
        sheet->accept();
    });
    QObject::connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    // Cancel and Escape both end in reject(), so one handler on finished covers them.
    QObject::connect(sheet, &QDialog::finished, sheet, [confirmed, onCancel] {
        if (!*confirmed && onCancel)
            onCancel();
    });
    sheet->open();
    return sheet;
}

} // namespace SessionConfirmationSheet
