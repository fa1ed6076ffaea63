#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace Vorix {

class UserDefaultsSaving;

// The user defaults store: small persistent preferences under string keys, spelled exactly as the
// rest of the application names them ("vorix.ui.locale", ...), kept in an INI file (the
// application's is QSettings' file for organisation "Vorix"); safe to call from any thread.
// Every store over one file shares its values, and its file has that one writer.
//
// Invariant: the file is only ever replaced by a complete copy of the values (written beside it,
// flushed to disk, then renamed over it). A write that fails (a full disk) leaves the last good
// file as it was, keeps the values in memory, marks `saving()` failed until a write succeeds, and
// is tried again at the next change, every 15 s, at `sync` and when the last store goes.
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

    // A change is written soon after (on the event loop when there is one, at once otherwise).
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes what is not written yet, now.
    void sync();

    QString fileName() const;
    // Whether the file holds what was set last (lives on the thread that made the first store
    // over the file).
    UserDefaultsSaving *saving() const;

    struct File;

private:
    UserDefaults();

    std::shared_ptr<File> m_file;
};

} // namespace Vorix
