// Switching the language while every view is open: afterwards no text of the old language is
// left anywhere on screen, in the desktop layout and in the compact one.
#include "App/LanguageChangeRelay.h"
#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ShellModules.h"

#include "Chat/ChatTestMessages.h"
#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using VorixL10n::Key;

// The English texts that read differently in Spanish: a fixed text exactly, a text with
// placeholders as a pattern of its fixed parts.
struct EnglishTexts
{
    // Texts without a placeholder, which isEnglish compares whole. Lookup by hash keeps this cheap
    // for the many texts of a window.
    QSet<QString> exact;
    // One anchored expression for each kept text with placeholders, tried in turn once the exact
    // lookup has found nothing.
    QList<QRegularExpression> patterns;
    // The Spanish text of every key, including those that read the same in English. It overrules
    // the two collections above.
    QSet<QString> spanish;

    EnglishTexts()
    {
        // Matches letters and underscores in braces, such as {count}. Braces around anything else,
        // a digit for instance, count as fixed text.
        static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z_]+\\}"));
        for (const Key key : VorixL10n::allKeys()) {
            const QString english = VorixL10n::text(key, VorixLocale::enUS);
            const QString spanish = VorixL10n::text(key, VorixLocale::esES);
            // Inserted before the skips below, so a text that is right in Spanish is known even
            // when its own key is left out of the English side.
            this->spanish.insert(spanish);
            if (english == spanish)
                continue;
            // The letters are counted without the placeholders, since their names would count too:
            // "{count}m" has six letters as written but one of its own.
            QString fixed = english;
            fixed.remove(placeholder);
            // Too little of its own to tell a language by ("{count}m", "OK").
            if (fixed.count(QRegularExpression(QStringLiteral("[A-Za-z]"))) < 4)
                continue;
            if (!english.contains(placeholder)) {
                exact.insert(english);
                continue;
            }
            // Builds the pattern piece by piece: "Delete {name}?" would become the escaped "Delete
            // ", then ".+", then the escaped "?". Escaping matters because question marks, dots
            // and brackets in a text would otherwise act as regular expression syntax.
            QString pattern;
            qsizetype from = 0;
            for (auto it = placeholder.globalMatch(english); it.hasNext();) {
                const auto match = it.next();
                pattern
                    += QRegularExpression::escape(english.mid(from, match.capturedStart() - from))
                    + QStringLiteral(".+");
                // The next fixed part starts behind this placeholder, so neighbouring placeholders
                // contribute an empty part between them.
                from = match.capturedEnd();
            }
            // The rest after the last placeholder, empty when the text ends with one.
            pattern += QRegularExpression::escape(english.mid(from));
            // Anchored, so the whole shown text has to fit. Unanchored, a short fixed part could
            // be found inside a longer text that has nothing to do with this key.
            patterns.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
        }
    }

    // Spanish is asked first: a word that is English for one key and Spanish for another is
    // accepted, because its spelling alone can't tell which was meant. A text that fits no key,
    // such as a user's own content, is not counted as English.
    bool isEnglish(const QString& text) const
    {
        if (text.isEmpty() || spanish.contains(text))
            return false;
        if (exact.contains(text))
            return true;
        for (const QRegularExpression& pattern : patterns) {
            if (pattern.match(text).hasMatch())
                return true;
        }
        return false;
    }
};

// Brings a text to the form the keys are compared in. A label's markup would keep it from
// equalling its key's text, so text that looks like HTML goes through a document and comes back as
// its visible characters.
QString plainOf(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Every text a user can see or hear on the shown windows, with where it is.
QList<std::pair<QString, QString>> languageTestShownTexts()
{
    QList<std::pair<QString, QString>> texts;
    // Drops what is empty after trimming, and notes the widget's class and object name beside the
    // text so a failure can be traced to its widget.
    const auto add = [&texts](QWidget* widget, const QString& text) {
        const QString plain = plainOf(text).trimmed();
        if (!plain.isEmpty())
            texts.append({ plain,
                QString::fromLatin1(widget->metaObject()->className()) + u' '
                    + widget->objectName() });
    };
    // Sheets and other separate windows are top-level widgets too, so they are searched along with
    // the shell without being passed in.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // The recursive search leaves out the window itself, hence the prepend. A window that is a
        // child of another is reached under its parent and again on its own, so the result may
        // hold the same entry twice.
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            // Skips what is hidden inside a shown window, such as the pages of a stack that are
            // not current; their texts are not on screen.
            if (!widget->isVisibleTo(window) && widget != window)
                continue;
            add(widget, widget->accessibleName());
            add(widget, widget->toolTip());
            if (widget->isWindow())
                add(widget, widget->windowTitle());
            if (auto* label = qobject_cast<QLabel*>(widget))
                add(widget, label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                add(widget, button->text());
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                add(widget, edit->placeholderText());
            if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
                add(widget, edit->placeholderText());
            if (auto* badge = qobject_cast<VorixBadge*>(widget))
                add(widget, badge->label());
            // The language picker names each language in that language, whatever the
            // interface uses.
            if (auto* combo = qobject_cast<QComboBox*>(widget);
                combo && combo->objectName() != u"languagePicker") {
                // Every entry is read, not just the current one, because the opened list shows
                // them all.
                for (int i = 0; i < combo->count(); ++i)
                    add(widget, combo->itemText(i));
            }
        }
    }
    return texts;
}

using VorixTest::SignedInTestShell;

// Shows a view in English, switches to Spanish and lists the English texts left on screen.
template <typename Show>
QStringList languageTestLeftovers(
    const SignedInTestShell& shell, const EnglishTexts& english, const QString& name, Show show)
{
    // Set before the view is shown, because the previous call left the setting at Spanish. A view
    // first built in Spanish would pass without having switched anything.
    LocaleSetting::instance().setLocale(VorixLocale::enUS);
    show();
    shell.settle();
    // The view already exists at this point, so its Spanish texts have to come from updating it in
    // place. The settle that follows lets that happen before the texts are read.
    LocaleSetting::instance().setLocale(VorixLocale::esES);
    shell.settle();
    QStringList left;
    for (const auto& [text, where] : languageTestShownTexts()) {
        if (english.isEnglish(text))
            left << where + QStringLiteral(": ") + text;
    }
    // Equal widgets showing the same text, and windows reached twice, give one line in the failure
    // message.
    left.removeDuplicates();
    VorixTest::saveScreenshot(shell.shell, QStringLiteral("language-es-") + name);
    return left;
}

// The locale setting is one instance shared by the whole process, so TearDown hands it back to the
// system's language; otherwise later tests would start in Spanish. The relay and the English texts
// are members and thus exist anew for each test, before its shell is created and until after it is
// gone.
class LanguageSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }

    LanguageChangeRelay relay;
    EnglishTexts english;
};

// One shell serves all the routes, each navigated to in English and then switched. The check is an
// EXPECT, so a route with leftovers is reported by name and the remaining ones still run.
TEST_F(LanguageSwitchTest, EveryDesktopViewLeavesNoEnglishTextBehind)
{
    SignedInTestShell shell({ .width = 1600 });
    ShellViewModel* model = shell.shell->model();
    const std::pair<const char*, AppRoute> routes[] = {
        { "dashboard", AppRoute::dashboard() },
        { "working-memory", AppRoute::workingMemory(WorkingMemoryTab::all) },
        { "toolkit-tools", AppRoute::toolkit(ToolkitTab::tools) },
        { "toolkit-skills", AppRoute::toolkit(ToolkitTab::skills) },
        { "toolkit-mcp", AppRoute::toolkit(ToolkitTab::mcp) },
        { "usage", AppRoute::usage(UsageMode::default_) },
        { "vault", AppRoute::vault() },
        { "settings-account", AppRoute::settings(SettingsCategory::accountSecurity) },
        { "settings-language", AppRoute::settings(SettingsCategory::language) },
        { "settings-models", AppRoute::settings(SettingsCategory::modelsServices) },
        { "settings-devices", AppRoute::settings(SettingsCategory::devices) },
        { "settings-heartbeat", AppRoute::settings(SettingsCategory::heartbeatMonitoring) },
        { "settings-about", AppRoute::settings(SettingsCategory::about) },
        { "settings-storage", AppRoute::settings(SettingsCategory::storage) },
    };
    for (const auto& [name, route] : routes) {
        // The lambda keeps its own copy of the route and is called before languageTestLeftovers
        // returns, so what it captures by reference is still alive.
        const QStringList left = languageTestLeftovers(shell, english, QString::fromLatin1(name),
            [&, route = route] { model->navigate(route); });
        EXPECT_TRUE(left.isEmpty()) << name << ":\n" << left.join(u'\n').toStdString();
    }
}

// A transcript with rows of several kinds, the working-memory card (a real widget) among them.
TranscriptView* languageTestTranscript()
{
    // Created without a parent, and the test drops the returned pointer, so closing the view is
    // what frees it.
    auto* view = new TranscriptView;
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->resize(760, 640);
    TranscriptRowContext context;
    context.authenticated = true;
    view->setRowContext(context);
    // The card's data travels as JSON text in the message's metadata; its progress stands at 2 of
    // 5.
    const QString item = QStringLiteral(
        "{\"id\":\"wm1\",\"content\":\"Reconcile EMEA revenue\",\"kind\":\"task\","
        "\"status\":\"in_progress\",\"metadata\":{\"progress\":{\"completed\":2,\"total\":5}}}");
    view->setEntries(ChatTranscriptBuilder::entries({
        M("u1", ChatRole::user, 1).body(QStringLiteral("What is open?")),
        M("a1", ChatRole::assistant, 2).body(QStringLiteral("Two items are open.")),
        M("w1", ChatRole::assistant, 3)
            .meta("type", QStringLiteral("working_memory_card"))
            .meta("wm_item", item),
        M("s1", ChatRole::system, 4).body(QStringLiteral("Session resumed.")),
    }));
    view->show();
    return view;
}

// Each opening brings up its window in English, is switched while open, and is closed before the
// next. Pictures of the extra windows are taken in both languages, since languageTestLeftovers
// captures just the shell.
TEST_F(LanguageSwitchTest, OpenSheetsAndTranscriptRowsLeaveNoEnglishTextBehind)
{
    SignedInTestShell shell({ .width = 1600 });
    // Every sheet of the desktop layout, then a transcript with rows of several kinds.
    std::vector<VorixTest::SheetOpening> openings = VorixTest::desktopSheetOpenings(shell);
    // Done before the transcript is appended, so that entry keeps its plain name in messages and
    // screenshots.
    for (VorixTest::SheetOpening& opening : openings)
        opening.name.prepend(QStringLiteral("sheet-"));
    openings.push_back({ QStringLiteral("transcript-rows"), [] { languageTestTranscript(); } });
    for (const auto& [name, open] : openings) {
        // The English pictures have to be taken inside this callback: once it returns, the
        // language is switched. For the same reason it settles by itself first.
        QStringList left = languageTestLeftovers(shell, english, name, [&] {
            open();
            shell.settle();
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window != shell.shell && window->isVisible())
                    VorixTest::saveScreenshot(
                        window, QStringLiteral("language-en-") + name);
            }
        });
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != shell.shell && window->isVisible())
                VorixTest::saveScreenshot(
                    window, QStringLiteral("language-es-window-") + name);
        }
        // The preview's item of the unknown source kind "review" is grouped under the backend's
        // own word, which no language changes.
        left.removeAll(QStringLiteral("VorixLabel attentionInboxGroup: Review"));
        EXPECT_TRUE(left.isEmpty()) << name.toStdString() << ":\n" << left.join(u'\n').toStdString();
        // A window left open would be searched again in the next round and its texts reported
        // under the wrong name.
        shell.closeExtras(true);
    }
}

// At a width of 420 the shell has a compact view, which the assertion below confirms before the
// openings use it.
TEST_F(LanguageSwitchTest, CompactSheetsLeaveNoEnglishTextBehind)
{
    SignedInTestShell shell({ .width = 420 });
    MobileShellView* compact = shell.shell->compact();
    ASSERT_NE(compact, nullptr);
    const std::pair<const char*, std::function<void()>> openings[] = {
        { "compact-sessions-sheet", [&] { compact->showSessionsSheet(); } },
        { "compact-modules-sheet", [&] { compact->showModulesSheet(); } },
    };
    for (const auto& [name, open] : openings) {
        const QStringList left
            = languageTestLeftovers(shell, english, QString::fromLatin1(name), open);
        EXPECT_TRUE(left.isEmpty()) << name << ":\n" << left.join(u'\n').toStdString();
        shell.closeExtras(true);
    }
}

// The tabs are pages of the shell's own window, so unlike the sheets nothing has to be closed
// between two rounds.
TEST_F(LanguageSwitchTest, EveryCompactTabLeavesNoEnglishTextBehind)
{
    SignedInTestShell shell({ .width = 420 });
    MobileShellView* compact = shell.shell->compact();
    ASSERT_NE(compact, nullptr);
    const std::pair<const char*, MobileTab> tabs[] = {
        { "compact-chat", MobileTab::chat },
        { "compact-dashboard", MobileTab::dashboard },
        { "compact-toolkit", MobileTab::toolkit },
        { "compact-usage", MobileTab::usage },
        { "compact-settings", MobileTab::settings },
    };
    for (const auto& [name, tab] : tabs) {
        const QStringList left = languageTestLeftovers(
            shell, english, QString::fromLatin1(name), [&, tab = tab] { compact->selectTab(tab); });
        EXPECT_TRUE(left.isEmpty()) << name << ":\n" << left.join(u'\n').toStdString();
    }
}

} // namespace
