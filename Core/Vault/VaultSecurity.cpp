/*
 * Puts text on the clipboard with a concealment marker, then lets a one-shot timer compare the
 * clipboard with that text and empty it only on a match.
 */
#include "Core/Vault/VaultSecurity.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace VaultSecurity {

QPointer<QTimer> copyConcealed(const QString& text, double delaySeconds)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(concealedMimeType), QByteArray(concealedMimeValue));
    clipboard->setMimeData(data, QClipboard::Clipboard);

    // A delay that is no number clears at once; a huge one waits as long as a timer can.
    const double milliseconds = std::isfinite(delaySeconds) ? delaySeconds * 1000.0 : 0.0;
    // The clipboard is the timer's parent, so a pending clearing does not depend on the caller
    // keeping the returned pointer.
    auto* timer = new QTimer(clipboard);
    timer->setSingleShot(true);
    // Clamped before the cast, since converting a double outside int's range is undefined: -5
    // seconds becomes 0 ms, 3000000 seconds becomes 2147483647 ms.
    timer->setInterval(static_cast<int>(std::clamp(milliseconds, 0.0, 2147483647.0)));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        clearClipboardIfUnchanged(text);
        timer->deleteLater();
    });
    timer->start();
    return timer;
}

void clearClipboardIfUnchanged(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText() || data->text() != text)
        return;
    clipboard->clear(QClipboard::Clipboard);
}

} // namespace VaultSecurity
