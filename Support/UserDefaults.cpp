/*
 * Keeps settings in memory and writes them to an INI file. All stores over one path share one
 * File, whose mutex guards the values. A change marks the File dirty and schedules a write on the
 * application's event loop; the write puts out the whole map, and a failed one stays dirty and is
 * tried again later. sync() writes at once on the caller's thread.
 */
#include "UserDefaults.h"

#include "AtomicFileWriter.h"
#include "IniCodec.h"
#include "Logging.h"
#include "UserDefaultsSaving.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTimer>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace Vorix {

namespace {

constexpr int retryMilliseconds = 15'000;

} // namespace

// Must be owned by a shared_ptr: the timers take weak pointers to it, so a pending timer neither
// keeps it alive nor touches it once it is gone.
struct UserDefaults::File : std::enable_shared_from_this<UserDefaults::File>
{
    explicit File(const QString& path)
        : path(QFileInfo(path).absoluteFilePath())
    {
        QFile file(this->path);
        // A file that cannot be opened, a missing one included, starts with no values.
        if (file.open(QIODevice::ReadOnly))
            values = IniCodec::decode(file.readAll());
        saving = std::make_unique<UserDefaultsSaving>();
        // The File may be created on another thread; the object that reports saving belongs to the
        // application's thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            saving->moveToThread(app->thread());
    }

    // Writes what a pending timer no longer can, since its weak pointer has expired by now.
    ~File() { write(); }

    // Called with the mutex held. The write made without an application locks it again, which is
    // why the mutex is recursive.
    void changed()
    {
        dirty = true;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            write();
            return;
        }
        // Changes made in one turn of the event loop go out in one write, as QSettings does.
        if (scheduled)
            return;
        scheduled = true;
        // With the application as context the write runs on its thread, whichever thread made the
        // change.
        QTimer::singleShot(0, app, [weak = weak_from_this()] {
            if (const std::shared_ptr<File> file = weak.lock())
                file->write();
        });
    }

    void write()
    {
        std::lock_guard lock(mutex);
        // Cleared even when nothing is dirty, or later changes would wait for a timer that has
        // already fired.
        scheduled = false;
        if (!dirty)
            return;
        try {
            const QString folder = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(folder))
                throw std::runtime_error("cannot make the settings folder");
            AtomicFileWriter::write(path, IniCodec::encode(values));
            // Reached only when the writer did not throw, so a failed write leaves the values
            // marked for the next try.
            dirty = false;
            saving->setFailed(false);
        } catch (const std::exception& error) {
            qCCritical(lcSupport).noquote()
                << QStringLiteral("Settings not saved: %1").arg(QString::fromUtf8(error.what()));
            saving->setFailed(true);
            retryLater();
        }
    }

    void retryLater()
    {
        QCoreApplication* app = QCoreApplication::instance();
        // One retry waits at a time. Without an application there is none, and the next change or
        // sync() tries again.
        if (!app || retrying)
            return;
        retrying = true;
        QTimer::singleShot(retryMilliseconds, app, [weak = weak_from_this()] {
            if (const std::shared_ptr<File> file = weak.lock()) {
                {
                    // Cleared before the write, so that a write failing again can arm the next
                    // retry.
                    std::lock_guard lock(file->mutex);
                    file->retrying = false;
                }
                file->write();
            }
        });
    }

    const QString path;
    // Guards everything below; `write` holds it while the file is written, so a change made
    // meanwhile goes into the next write.
    mutable std::recursive_mutex mutex;
    QVariantMap values;
    bool dirty = false;
    bool scheduled = false;
    bool retrying = false;
    std::unique_ptr<UserDefaultsSaving> saving;
};

namespace {

// One File per path at a time, shared by every store over it.
std::shared_ptr<UserDefaults::File> fileAt(const QString& path)
{
    // The registry lock is held while a File is made, so two threads asking for one path get the
    // same one. The entries are weak: once the last store is gone, the next one reads the file
    // afresh.
    static std::mutex registryMutex;
    static QHash<QString, std::weak_ptr<UserDefaults::File>> registry;
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(registryMutex);
    if (std::shared_ptr<UserDefaults::File> file = registry.value(key).lock())
        return file;
    auto file = std::make_shared<UserDefaults::File>(key);
    registry.insert(key, file);
    return file;
}

QString standardPath()
{
    // QSettings names the file (and honours QSettings::setPath); it never writes it.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorix"),
        QStringLiteral("Vorix"))
        .fileName();
}

} // namespace

UserDefaults::UserDefaults()
    : m_file(fileAt(standardPath()))
{
}

UserDefaults::UserDefaults(const QString& iniFilePath)
    : m_file(fileAt(iniFilePath))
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

// Keys are stored as they are named; dotted keys contain no "/" (which QSettings reads as a group).

QVariant UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_file->mutex);
    return m_file->values.value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_file->mutex);
    return m_file->values.contains(key);
}

QString UserDefaults::string(const QString& key) const
{
    // A value of another type is not converted: a stored number gives a null string.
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
    // Other spellings, such as "1" or "TRUE", count as no value.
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
    // Also converts text, as a number may come back from the file: "0.5" gives 0.5, "abc" gives
    // nothing.
    const double number = stored.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    std::lock_guard lock(m_file->mutex);
    // The lock spans the insertion and the marking, so no write can fall between them. Setting an
    // equal value still causes a write.
    m_file->values.insert(key, value);
    m_file->changed();
}

void UserDefaults::remove(const QString& key)
{
    std::lock_guard lock(m_file->mutex);
    // Removing a key that is not there causes no write.
    if (m_file->values.remove(key) > 0)
        m_file->changed();
}

void UserDefaults::sync() { m_file->write(); }

QString UserDefaults::fileName() const { return m_file->path; }

// The File owns the object, so the pointer holds only while a store over this path lives.
UserDefaultsSaving* UserDefaults::saving() const { return m_file->saving.get(); }

} // namespace Vorix
