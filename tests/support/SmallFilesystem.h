#pragma once

#include <QString>
#include <QTemporaryDir>

namespace VorixTest {

// A real filesystem of its own for one test (a tmpfs of a few hundred kilobytes mounted on a
// temporary folder), which the test fills up: every write that needs more room then fails with
// ENOSPC, as on a full disk, while the files already there stay readable. Mounting needs root
// (the tests run as root in CI); `whyNot` says why it could not be mounted otherwise.
class SmallFilesystem
{
public:
    SmallFilesystem();
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_folder.path(); }

    // Takes every byte left, apart from `spare` bytes kept in a file of their own that
    // `freeSpare` gives back (the room a removed file leaves).
    void fill(qint64 spare = 0);
    void freeSpare();
    // Gives back all the room `fill` took.
    void empty();

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace VorixTest

// Skips the test, saying why, when the filesystem could not be mounted.
#define VORIX_REQUIRE_MOUNTED(filesystem)                                                        \
    do {                                                                                         \
        if (!(filesystem).mounted())                                                             \
            GTEST_SKIP() << "needs a small filesystem of its own, and mounting one failed: "     \
                         << (filesystem).whyNot().toStdString();                                 \
    } while (false)
