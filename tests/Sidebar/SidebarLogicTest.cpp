// The rename machine, the row menus, the emoji submenu and the account status: the sidebar's
// decisions that do not need a widget.

#include "Core/Auth/AuthState.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/Sidebar/SidebarAccountStatus.h"
#include "Core/Sidebar/SidebarEmojiChoices.h"
#include "Core/Sidebar/SidebarRenameState.h"
#include "Core/Sidebar/SidebarSessionMenu.h"
#include "Support/UserDefaults.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

using SidebarSessionFactory::Entry;
using Item = SidebarSessionMenu::Item;
using Request = SidebarRenameState::Request;

// Each case replays a sequence of triggers on a fresh rename. Commit and a lost focus can both
// yield a request, so whichever comes first must end the rename and leave the later ones nothing
// to send. In the first case two Returns and a focus loss give one request, not three.
TEST(SidebarRenameState, EachTriggerEndsTheRenameOnceAndSendsOnlyANewName)
{
    enum class Trigger { returnKey, focusLoss, escape };
    const struct
    {
        const char* draft;
        std::vector<Trigger> triggers;
        // Empty when nothing may be sent: the rename was cancelled, the draft equals the title the
        // row already has, or the draft is blank once its outer whitespace is trimmed.
        std::optional<Request> sent;
    } cases[] = {
        // Return fires the commit and submit actions and then the focus loss: one request.
        { "  Trip notes \n", { Trigger::returnKey, Trigger::returnKey, Trigger::focusLoss },
            Request { "s1", "Trip notes" } },
        { "Renamed", { Trigger::focusLoss, Trigger::returnKey }, Request { "s1", "Renamed" } },
        { "Renamed", { Trigger::escape, Trigger::focusLoss, Trigger::returnKey }, std::nullopt },
        { "Old title", { Trigger::returnKey }, std::nullopt },
        { " \n\t ", { Trigger::returnKey }, std::nullopt },
        { "", { Trigger::focusLoss }, std::nullopt },
    };
    for (const auto& c : cases) {
        SidebarRenameState state;
        state.begin("s1", "Old title");
        // The draft starts as the row's present title, so a Return without typing compares equal
        // to it and sends nothing.
        EXPECT_EQ(state.draft(), "Old title");
        EXPECT_TRUE(state.wantsFocus());
        state.setDraft(c.draft);
        QList<Request> sent;
        for (Trigger trigger : c.triggers) {
            std::optional<Request> request;
            if (trigger == Trigger::returnKey)
                request = state.commit("s1", "Old title");
            else if (trigger == Trigger::focusLoss)
                request = state.focusChanged(false, "s1", "Old title");
            else
                state.cancel();
            if (request)
                sent.append(*request);
        }
        // A repeated request shows up here as a size of 2. The check below tests for an empty list
        // again because a failed EXPECT does not stop the test, and first() needs an element.
        EXPECT_EQ(sent.size(), c.sent ? 1 : 0) << c.draft;
        if (c.sent && !sent.isEmpty()) {
            EXPECT_EQ(sent.first(), *c.sent);
        }
        // The rename is over and the draft is emptied whichever trigger ended it, also when no
        // request came out.
        EXPECT_FALSE(state.renamingSessionID());
        EXPECT_EQ(state.draft(), "");
    }
}

TEST(SidebarRenameState, BeginningAnotherRowMovesTheRenameThere)
{
    SidebarRenameState state;
    state.begin("a", "A");
    // The second begin comes without a commit or cancel of the first, so the state must replace
    // row a by itself.
    state.begin("b", "B");
    EXPECT_TRUE(state.isRenaming("b"));
    // The first row's late focus loss does nothing.
    EXPECT_FALSE(state.focusChanged(false, "a", "A"));
    // Gaining focus is not an end: it yields no request and row b stays in rename.
    EXPECT_FALSE(state.focusChanged(true, "b", "B"));
    EXPECT_TRUE(state.isRenaming("b"));
}

TEST(SidebarSessionMenu, ItemsByEntryKindAndEditionModules)
{
    Entry placeholder;
    placeholder.id = "home";
    placeholder.isPlaceholder = true;
    Entry mainSession;
    mainSession.id = "m";
    mainSession.isMain = true;
    Entry other;
    other.id = "o";
    // Agent and running are set together on a row that still expects the full menu, so neither
    // flag may take an item away.
    other.isAgent = true;
    other.isRunning = true;
    Entry archived;
    archived.id = "x";
    archived.isArchived = true;

    // The lists are compared exactly, so the order and the dividers between the groups are part of
    // what is checked.
    const QList<Item> full = { Item::color, Item::divider, Item::emoji, Item::divider, Item::rename,
        Item::divider, Item::archiveToggle, Item::divider, Item::deleteSession };
    // With the modules on, the copy item goes in front with a divider of its own. The main session
    // has the copy item alone and so gets no divider after it.
    QList<Item> withCopy = { Item::copySessionID, Item::divider };
    withCopy.append(full);
    const struct
    {
        Entry entry;
        bool modules;
        QList<Item> items;
    } cases[] = {
        { placeholder, false, {} },
        { placeholder, true, {} },
        { mainSession, false, {} },
        { mainSession, true, { Item::copySessionID } },
        { other, false, full },
        { other, true, withCopy },
        { archived, false, full },
    };
    for (const auto& c : cases) {
        const SidebarSessionMenu::Visibility visibility { c.entry, c.modules };
        EXPECT_EQ(SidebarSessionMenu::desktopItems(visibility), c.items)
            << c.entry.id.toStdString();
        // canShow has to agree with the list: a row without items, such as the placeholder or a
        // main session without modules, must not offer a menu.
        EXPECT_EQ(SidebarSessionMenu::canShow(visibility), !c.items.isEmpty());
    }
    EXPECT_TRUE(SidebarSessionMenu::sheetItems(placeholder).isEmpty());
    // The sheet has its own, longer list and takes no modules flag: a main session gets 11 entries
    // here, while its desktop menu is empty without modules.
    EXPECT_EQ(SidebarSessionMenu::sheetItems(mainSession).size(), 11);

    EXPECT_EQ(SidebarSessionMenu::archiveText(other), "Archive");
    EXPECT_EQ(SidebarSessionMenu::archiveSymbol(other), "archivebox");
    EXPECT_EQ(SidebarSessionMenu::archiveText(archived), "Restore");
    EXPECT_EQ(SidebarSessionMenu::archiveSymbol(archived), "arrow.uturn.backward");
}

TEST(SidebarSessionMenu, CopyLabelShowsTheLastFourCharacters)
{
    // The label cuts "sess_12349f3a" to "9f3a"; an id shorter than four characters is shown whole.
    EXPECT_EQ(SidebarSessionMenu::copySessionIDText("sess_12349f3a"), "Copy Session ID (..9f3a)");
    EXPECT_EQ(SidebarSessionMenu::copySessionIDText("abc"), "Copy Session ID (..abc)");
    // User-perceived characters: a flag is one, made of two code points (four UTF-16 units).
    EXPECT_EQ(
        SidebarSessionMenu::lastCharacters(QStringLiteral("x🇩🇪abc"), 4), QStringLiteral("🇩🇪abc"));
}

TEST(SidebarEmojiChoices, OffersTheCurrentEmojiFirstThenTheMostUsed)
{
    // Exactly as many as the limit of 6 passed below. A current emoji outside this list therefore
    // pushes out the last one: the sheep goes first and 🎉 drops off. A current emoji that is
    // already among the frequent ones moves to the front without appearing twice.
    const QStringList six = { "😀", "🚀", "🔥", "✅", "📌", "🎉" };
    const struct
    {
        std::optional<QString> current;
        QStringList frequent;
        QStringList offered;
    } cases[] = {
        { std::nullopt, {}, {} },
        { QString(" \t"), {}, {} },
        { QString(" 🚀\t"), { "😀", "🚀" }, { "🚀", "😀" } },
        { QString("🐑"), six, { "🐑", "😀", "🚀", "🔥", "✅", "📌" } },
        { std::nullopt, six, six },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarEmojiChoices::menuEmojis(c.current, c.frequent, 6), c.offered);
    EXPECT_EQ(SidebarEmojiChoices::selection(QString(" 🚀 ")),
        SidebarEmojiChoices::PickedEmojiOption::pick("🚀"));
    // A blank text is no selection, which handlePick takes as the choice of no emoji.
    EXPECT_FALSE(SidebarEmojiChoices::selection(QString("  ")));
}

TEST(SidebarEmojiChoices, APickIsCountedBeforeItIsHandedOn)
{
    using SidebarEmojiChoices::PickedEmojiOption;
    Vorix::UserDefaults defaults(VorixTest::temporaryFolder() + QStringLiteral("/d.ini"));
    SessionEmojiFrequencyStore store(defaults);
    QStringList log;
    // The count is read from the store while the callback runs, so "count 1" in the log proves
    // that the pick was recorded before it was handed on. Counting afterwards would log 0.
    auto onSelect = [&](std::optional<QString> emoji) {
        log.append(QStringLiteral("select %1 (count %2)")
                       .arg(emoji.value_or("none"))
                       .arg(store.counts().value(emoji.value_or(QString()))));
    };
    auto onBrowse = [&] { log.append("browse"); };
    SidebarEmojiChoices::handlePick(PickedEmojiOption::pick("🚀"), store, onSelect, onBrowse);
    SidebarEmojiChoices::handlePick(std::nullopt, store, onSelect, onBrowse);
    // Browsing calls the other callback alone: it selects nothing and adds nothing to the counts.
    SidebarEmojiChoices::handlePick(PickedEmojiOption::browse(), store, onSelect, onBrowse);
    EXPECT_EQ(log, QStringList({ "select 🚀 (count 1)", "select none (count 0)", "browse" }));
    // The rocket is the one key stored; neither the empty choice nor browsing left an entry.
    EXPECT_EQ(store.counts().size(), 1);
}

TEST(SidebarAccountStatus, HostConnectionAndAccountName)
{
    // The host and the connection are judged separately. "/just/a/path" has no host, so a dash is
    // shown, yet it counts as connected because the address is not empty and the user is signed
    // in. An empty address is not connected even when signed in. An empty email falls back to the
    // same name as a missing one.
    const struct
    {
        QString baseURL;
        bool signedIn;
        std::optional<QString> email;
        QString host;
        bool connected;
        QString name;
    } cases[] = {
        { "https://api.vorix.example/v1/", true, QString("ada@example.com"), "api.vorix.example",
            true, "ada@example.com" },
        { "https://api.vorix.example", false, QString(""), "api.vorix.example", false,
            "Sheep-counting time" },
        { "/just/a/path", true, std::nullopt, "\u2014", true, "Sheep-counting time" },
        { "", true, std::nullopt, "\u2014", false, "Sheep-counting time" },
    };
    for (const auto& c : cases) {
        AuthState state;
        state.baseURL = c.baseURL;
        state.authenticated = c.signedIn;
        state.email = c.email;
        const SidebarAccountStatus status = SidebarAccountStatus::from(state);
        EXPECT_EQ(status.hostText, c.host) << c.baseURL.toStdString();
        EXPECT_EQ(status.isConnected, c.connected) << c.baseURL.toStdString();
        EXPECT_EQ(status.accountName, c.name);
    }
}
