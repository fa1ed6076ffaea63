// The concealed clipboard copy: marked for clipboard managers, cleared after its delay unless the
// user copied something else, kept when its clearing is cancelled.
#include "Core/Vault/VaultSecurity.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

bool clipboardConcealed()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->data(QString::fromLatin1(VaultSecurity::concealedMimeType)) == "secret";
}

// Waits until a timer started now with `milliseconds` has fired: a clearing scheduled for
// earlier has had its turn by then.
void waitPast(int milliseconds)
{
    bool fired = false;
    QTimer::singleShot(milliseconds, [&fired] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&fired] { return fired; }, 60000));
}

} // namespace

TEST(VaultSecurityTest, ACopyLeftAloneIsMarkedConcealedAndClearedAfterItsDelay)
{
    const QPointer<QTimer> clearing = VaultSecurity::copyConcealed(QStringLiteral("hunter2"), 0.05);
    ASSERT_TRUE(clearing);
    EXPECT_EQ(clipboardText(), QStringLiteral("hunter2"));
    EXPECT_TRUE(clipboardConcealed());
    ASSERT_TRUE(QTest::qWaitFor([] { return clipboardText().isEmpty(); }, 60000));
    EXPECT_FALSE(clipboardConcealed()) << "the marker goes with the text";
    EXPECT_TRUE(QTest::qWaitFor([&] { return clearing.isNull(); }, 60000))
        << "the timer removes itself";
}

TEST(VaultSecurityTest, WhatTheUserCopiedMeanwhileStays)
{
    VaultSecurity::copyConcealed(QStringLiteral("hunter2"), 0.05);
    QGuiApplication::clipboard()->setText(QStringLiteral("a note of my own"));
    waitPast(150);
    EXPECT_EQ(clipboardText(), QStringLiteral("a note of my own"));
}

TEST(VaultSecurityTest, CancellingTheClearingKeepsTheCopy)
{
    QPointer<QTimer> clearing = VaultSecurity::copyConcealed(QStringLiteral("hunter2"), 0.05);
    ASSERT_TRUE(clearing);
    delete clearing.data();
    waitPast(150);
    EXPECT_EQ(clipboardText(), QStringLiteral("hunter2"));
    EXPECT_TRUE(clipboardConcealed());
    QGuiApplication::clipboard()->clear();
}

TEST(VaultSecurityTest, ClearingOnlyTouchesTheSameText)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    VaultSecurity::clearClipboardIfUnchanged(QStringLiteral("hunter2"));
    EXPECT_EQ(clipboardText(), QStringLiteral("other"));
    VaultSecurity::clearClipboardIfUnchanged(QStringLiteral("other"));
    EXPECT_TRUE(clipboardText().isEmpty());
    VaultSecurity::clearClipboardIfUnchanged(QString()); // nothing there: nothing happens
    EXPECT_TRUE(clipboardText().isEmpty());
}
