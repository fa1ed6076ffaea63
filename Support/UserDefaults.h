#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class QSettings;

namespace Vorix {

// The user defaults store: small persistent preferences under string keys, spelled exactly as the
// rest of the application names them ("vorix.ui.locale", ...). Backed by QSettings (organisation
// "Vorix"); safe to call from any thread.
class UserDefaults
{
public:
    // A store over an INI file of its own (tests, previews).
    explicit UserDefaults(const QString &iniFilePath);
    ~UserDefaults();

    // The application's store.
    static UserDefaults &standard();

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    QString string(const QString &key) const;  // empty when absent or not a string
    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void sync();

private:
    UserDefaults();

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace Vorix
