#pragma once

#include <QPointer>
#include <QString>

class QTimer;

// The vault's clipboard service on this machine: a secret copied so that clipboard managers
// neither record nor show it, and that goes away again on its own. No view copies a stored
// secret today; the service exists so that one that does gets this behaviour. GUI thread only.
namespace VaultSecurity {

// The MIME type (and its value) by which clipboard managers on Linux recognise an entry they are
// not to keep in their history.
inline constexpr char concealedMimeType[] = "x-kde-passwordManagerHint";
inline constexpr char concealedMimeValue[] = "secret";

// Replaces the clipboard's content with `text`, marked as concealed, and schedules
// clearClipboardIfUnchanged(text) after `delaySeconds`. The returned timer is the scheduled
// clearing: stopping or deleting it keeps the copy; it deletes itself once it has run.
QPointer<QTimer> copyConcealed(const QString& text, double delaySeconds);

// Empties the clipboard, the concealed marker included, when it still holds `text`; leaves it
// alone when the user has copied something else meanwhile or it holds no text.
void clearClipboardIfUnchanged(const QString& text);

} // namespace VaultSecurity
