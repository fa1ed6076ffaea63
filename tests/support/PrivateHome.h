#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace VorixTest {

// A home of the test's own for as long as it lives: the application's settings, its state folder
// (the pending sends among what it holds) and the local daemon's credentials file land there,
// never in the home of whoever runs the tests nor in one that the tests before left things in.
// Gone, it puts the home and the folders under it back as they were.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QList<QByteArray> m_saved;
    QList<bool> m_had;
};

} // namespace VorixTest
