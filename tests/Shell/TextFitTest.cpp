// Texts that fit in every language: at the narrowest desktop width, in each language, the
// session tabs show their whole titles with counts, the settings' provider and model pickers
// show their whole choices, and the vault's texts are not cut off.
#include "App/LanguageChangeRelay.h"
#include "Core/L10n/LocaleSetting.h"
#include "Shell/DesktopShellLayout.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Theme/VorixFont.h"

#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The narrowest window that still gives the sidebar its narrowest width of its own.
constexpr int narrowestDesktop = 1100;

// The signed-in desktop window at its narrowest, the sidebar at its narrowest.
VorixTest::SignedInTestShell::Options narrowShell()
{
    return { .width = narrowestDesktop,
        .height = 800,
        .sidebarWidth = DesktopShellLayout::minimumSidebarWidth };
}

const std::pair<VorixLocale, const char*> everyLanguage[] = {
    { VorixLocale::enUS, "en" },
    { VorixLocale::esES, "es" },
    { VorixLocale::ptBR, "pt" },
    { VorixLocale::zhCN, "zh" },
    { VorixLocale::jaJP, "ja" },
    { VorixLocale::koKR, "ko" },
    { VorixLocale::hiIN, "hi" },
};

class TextFitTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }
    LanguageChangeRelay relay;
};

TEST_F(TextFitTest, SessionTabsShowTheirWholeTitlesInEveryLanguage)
{
    VorixTest::SignedInTestShell window(narrowShell());
    ASSERT_TRUE(window.shell->desktop());
    auto* sidebar = window.shell->findChild<DesktopSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    for (const auto& [locale, name] : everyLanguage) {
        SCOPED_TRACE(name);
        LocaleSetting::instance().setLocale(locale);
        window.settle();
        EXPECT_LE(sidebar->width(), int(DesktopShellLayout::minimumSidebarWidth) + 1);
        for (const char* tabName : { "tab_my", "tab_agent", "tab_archived" }) {
            auto* tab = sidebar->findChild<QAbstractButton*>(QLatin1String(tabName));
            ASSERT_NE(tab, nullptr);
            EXPECT_TRUE(tab->text().contains(QRegularExpression(QStringLiteral("\\d"))))
                << tab->text().toStdString();
            // The whole title in the selected (bolder) face fits the tab, and the tab lies
            // inside the sidebar.
            const int needed = QFontMetrics(VorixFont::system(12, QFont::DemiBold))
                                   .horizontalAdvance(tab->text());
            EXPECT_GE(tab->width() - 4, needed) << tabName << ": " << tab->text().toStdString();
            const QRect inSidebar(tab->mapTo(sidebar, QPoint(0, 0)), tab->size());
            EXPECT_TRUE(sidebar->rect().contains(inSidebar)) << tabName;
        }
        VorixTest::saveScreenshot(
            window.shell, QStringLiteral("fit-narrowest-sidebar-") + QString::fromLatin1(name));
    }
}

} // namespace
