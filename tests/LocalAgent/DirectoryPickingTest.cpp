/*
 * Tests how a folder is picked, first with a stub that answers at once with a given path, then
 * with a real file dialog driven by a timer while the test waits for the result. A further test
 * checks the client capability names and the audit tables against fixed lists.
 */
#include "Core/LocalAgent/ClientCapabilityTables.h"
#include "Core/LocalAgent/DirectoryPicking.h"
#include "VorixUI/LocalAgent/FileDialogDirectoryPicker.h"

#include "support/AwaitResult.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

TEST(DirectoryPicking, StubAnswersWithItsPath)
{
    for (const std::optional<QString>& path :
        { std::optional<QString>(), std::optional<QString>(QStringLiteral("/home/me/src")) }) {
        StubDirectoryPicker stub(path);
        // The outer optional tells whether an answer came, the inner one whether it holds a
        // folder. A cancelled pick is therefore a present value holding nullopt.
        EXPECT_EQ(VorixTest::awaitResult(stub.pickDirectory(QStringLiteral("anything"))).value,
            std::optional<std::optional<QString>>(path));
    }
}

TEST(DirectoryPicking, FileDialogChoosesOrCancels)
{
    const QString folder = VorixTest::temporaryFolder();
    QWidget parent;
    parent.show();
    // The picker serves both rounds, so a cancelled pick must not stop the next one from working.
    FileDialogDirectoryPicker picker(&parent);
    for (const bool accept : { false, true }) {
        // The dialog is answered from the event loop, as a person would.
        QTimer::singleShot(50, [&, accept] {
            // The dialog is looked up among the parent's children, which relies on the picker
            // opening it under the widget it was given.
            auto* dialog = parent.findChild<QFileDialog*>();
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_EQ(
                dialog->labelText(QFileDialog::Accept), FileDialogDirectoryPicker::selectLabel());
            if (accept) {
                dialog->setDirectory(folder);
                // QFileDialog declares accept() protected, while it is public in QDialog. The call
                // is virtual, so the file dialog's own version still runs.
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        const auto outcome = VorixTest::awaitResult(picker.pickDirectory(QStringLiteral("Choose")));
        // Checked before the value is read: cancelling must deliver an answer too, not leave the
        // caller waiting.
        ASSERT_TRUE(outcome.value);
        // The expected path is canonical, as the temporary folder may be reached through a
        // symbolic link.
        if (accept)
            EXPECT_EQ(*outcome.value, QDir(folder).canonicalPath());
        else
            EXPECT_EQ(*outcome.value, std::nullopt);
    }
}

TEST(ClientCapabilityTables, NamesAndAudits)
{
    // Names match by exact case, and each listed capability must survive the way to its raw name
    // and back.
    EXPECT_EQ(appleClientCapabilityFromRaw(u"keychain"), AppleClientCapability::keychain);
    EXPECT_EQ(appleClientCapabilityFromRaw(u"Keychain"), std::nullopt);
    for (auto capability : { AppleClientCapability::localExecutor,
             AppleClientCapability::directoryPicker, AppleClientCapability::nativeMenus })
        EXPECT_EQ(appleClientCapabilityFromRaw(toRaw(capability)), capability);

    QStringList flags;
    for (const DesktopFlagAudit& audit : AppleClientCapabilityMatrix::desktopFlagAudits()) {
        flags << audit.flagName;
        EXPECT_EQ(
            audit.appleStatus.kind, DesktopFlagAudit::AppleStatus::Kind::obsoleteFlutterWorkaround);
    }
    // Comparing whole lists fixes the order as well as the entries, so an added, dropped or moved
    // audit fails here.
    EXPECT_EQ(flags,
        (QStringList { "FLUTTER_MACOS_NATIVE_PASTE_FALLBACK",
            "FLUTTER_MACOS_DISABLE_ANIMATED_SCROLL", "FLUTTER_MACOS_FORCE_DARK_TITLEBAR",
            "FLUTTER_MACOS_DISABLE_TEXT_INPUT_SWIZZLE" }));
    QStringList behaviours;
    for (const TextInputParityAudit& audit : AppleClientCapabilityMatrix::textInputParityAudits())
        behaviours << audit.behavior;
    EXPECT_EQ(behaviours,
        (QStringList { "Paste from system clipboard", "Accessibility text input (VoiceOver)",
            "macOS Edit menu (Cut / Copy / Paste / Select All)" }));
}
