// Every settings category, shown in the signed-in window, and every window a press in it shows
// walked from the keyboard alone (see KeyboardWalk): Tab meets every control of the window in
// reading order and cycles, Shift+Tab walks back, each control shows its focus and has a name; a
// sheet's Return presses nothing destructive, and Escape closes what opened without a write.
#include "Core/L10n/LocaleSetting.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/ControlWalk.h"
#include "support/KeyboardWalk.h"
#include "SignedInTestShell.h"

#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using VorixTest::SignedInTestShell;

TEST(SettingsKeyboardWalk, EveryCategoryAndEveryWindowItShowsWalkFromTheKeyboard)
{
    ShellModules::registerAll();
    KeyboardWalk::AppLook look;
    // The walk picks another language in the language list too: the tests after it read the
    // system's.
    const auto systemLanguage = qScopeGuard([] { LocaleSetting::instance().followSystem(); });
    std::unique_ptr<SignedInTestShell> window;
    const auto writes = [&] {
        qsizetype count = 0;
        for (const VorixTest::RecordedRequest& request : window->backend.requests())
            count += ControlWalk::isWrite(request);
        return count;
    };
    QStringList kindsMet;
    for (const SettingsCategory category : allSettingsCategories) {
        const AppRoute route = AppRoute::settings(category);
        const std::string name = "settings-" + std::to_string(int(category));
        ControlWalk::View view;
        view.open = [&]() -> QWidget* {
            window.reset();
            window = std::make_unique<SignedInTestShell>(
                SignedInTestShell::Options { .width = 1280, .activate = true });
            window->navigate(route);
            QWidget* settings = window->shell->desktop()->detachedContent();
            EXPECT_NE(settings, nullptr) << name;
            return settings;
        };
        view.close = [&] { window.reset(); };
        view.shown = [&] { window->settle(); };
        view.settle = [&] { window->settle(); };
        view.idle = [] { return true; };
        view.writes = [&] {
            QStringList targets;
            for (const VorixTest::RecordedRequest& request : window->backend.requests()) {
                if (ControlWalk::isWrite(request))
                    targets << QString::fromUtf8(request.method + ' ' + request.target);
            }
            return targets;
        };
        {
            QWidget* settings = view.open();
            ASSERT_NE(settings, nullptr);
            KeyboardWalk::checkWindow(
                window->shell, name, QStringLiteral("keyboard-") + QString::fromStdString(name));
            view.close();
        }
        ControlWalk::eachWindowShown(view, name, [&](QWidget* shown, const std::string& where) {
            const QString kind = ControlWalk::kindOf(shown);
            if (kindsMet.contains(kind))
                return;
            kindsMet << kind;
            KeyboardWalk::checkShown(shown, where, writes, view.settle);
        });
    }
    // The walk met the question before the caches are cleared (storage).
    EXPECT_TRUE(kindsMet.join(u'\n').contains(QStringLiteral("VorixSheet/")))
        << kindsMet.join(u'\n').toStdString();
}
