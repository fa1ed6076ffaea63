#include "UserDefaults.h"

#include <QSettings>

#include <cstdlib>

namespace Vorix {

UserDefaults::UserDefaults()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("Vorix"), QStringLiteral("Vorix")))
{
}

UserDefaults::UserDefaults(const QString& iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    // A process that ends without its usual teardown (ProcessEnd::leave) still writes out what
    // was set last.
    static const bool syncsAtQuickExit = std::at_quick_exit([] { standard().sync(); }) == 0;
    Q_UNUSED(syncsAtQuickExit);
    return defaults;
}

// QSettings treats "/" as a group separator; dotted keys contain none, so they are stored as is.

QVariant UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QString UserDefaults::string(const QString& key) const
{
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // INI files read booleans back as the strings "true" and "false".
    const QString text = stored.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = stored.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(key, value);
}

void UserDefaults::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
}

void UserDefaults::sync()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

} // namespace Vorix
