#include "AccountStorage.h"

#include "VorixBaseURL.h"

#include <QCryptographicHash>

namespace AccountStorage {

QString key(const QString& baseURL, const QString& owner)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(VorixBaseURL::normalize(baseURL).toUtf8());
    // A separator neither part can hold, so no two pairs run together into one text.
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(owner.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(32));
}

QString folder(const QString& stateFolder, const QString& accountKey)
{
    return stateFolder + QStringLiteral("/accounts/") + accountKey;
}

} // namespace AccountStorage
