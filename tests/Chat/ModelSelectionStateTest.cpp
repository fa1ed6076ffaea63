/*
 * Checks the values behind choosing a model: the defaults of ModelSelectionState, its equality and
 * name lookup, and how chooseModel sets the selected ID and label together. A
 * ChatSessionDisplayState made by withBackend must start from the same defaults. Raw texts for
 * preset icons and sidebar tabs are matched exactly, case included.
 */
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/ModelSelectionState.h"
#include "Core/L10n/VorixL10n.h"

#include <gtest/gtest.h>

TEST(ModelSelectionState, DefaultsAndEquality)
{
    const ModelSelectionState initial;
    EXPECT_EQ(initial.mainChatModelID, std::nullopt);
    EXPECT_EQ(initial.mainChatModelLabel, QStringLiteral("Auto"));
    EXPECT_EQ(initial.availableModels, (QStringList { "Opus", "Sonnet", "Auto" }));

    // The order of the available models is part of the value, while the order in which display
    // names are inserted, tried next, is not.
    ModelSelectionState reordered;
    reordered.availableModels = { "Sonnet", "Opus", "Auto" };
    EXPECT_NE(reordered, initial);

    ModelSelectionState first;
    first.modelDisplayNames.insert("a", "A");
    first.modelDisplayNames.insert("b", "B");
    ModelSelectionState second;
    second.modelDisplayNames.insert("b", "B");
    second.modelDisplayNames.insert("a", "A");
    EXPECT_EQ(first, second);

    EXPECT_EQ(first.displayName("a"), QStringLiteral("A"));
    EXPECT_EQ(first.displayName("zz"), QStringLiteral("zz"));
    // An empty name that is present is returned as it is; the fallback to the ID is for an ID
    // without an entry, like "zz".
    first.modelDisplayNames.insert("e", "");
    EXPECT_EQ(first.displayName("e"), QString());

    const ChatSessionDisplayState state = ChatSessionDisplayState::withBackend();
    EXPECT_EQ(state.title, VorixL10n::text(VorixL10n::Key::chatHomeSession));
    EXPECT_TRUE(state.localToolsAvailable);
    EXPECT_EQ(state.modelSelection, initial);
}

TEST(ModelSelectionState, ChoosingAModel)
{
    ModelSelectionState selection;
    selection.activePresetID = QStringLiteral("balanced");
    // Both entries have the ID m1, and the label is taken from the first of them.
    selection.chooserModels = { { "m1", "First", "p", "", "" }, { "m1", "Second", "p", "", "" } };
    selection.chooseModel("m1");
    EXPECT_EQ(selection.mainChatModelID, QStringLiteral("m1"));
    EXPECT_EQ(selection.mainChatModelLabel, QStringLiteral("First"));
    EXPECT_EQ(selection.activePresetID, QStringLiteral("balanced"));
    // An ID that is not among the chooser's models is still selected and serves as its own label.
    selection.chooseModel("other");
    EXPECT_EQ(selection.mainChatModelID, QStringLiteral("other"));
    EXPECT_EQ(selection.mainChatModelLabel, QStringLiteral("other"));

    EXPECT_TRUE((ChatChooserPresetChip {
                     "__custom__", "Custom", std::nullopt, ChatChooserPresetIcon::custom })
                    .isCustom());
    EXPECT_EQ(chatChooserPresetIconFromRaw(u"economy"), ChatChooserPresetIcon::economy);
    EXPECT_EQ(chatChooserPresetIconFromRaw(u"Economy"), std::nullopt);
}

TEST(SidebarSessionTab, RawValues)
{
    EXPECT_EQ(allSidebarSessionTabs(),
        (QList<SidebarSessionTab> {
            SidebarSessionTab::my, SidebarSessionTab::agent, SidebarSessionTab::archived }));
    EXPECT_EQ(sidebarSessionTabFromRaw(u"archived"), SidebarSessionTab::archived);
    EXPECT_EQ(sidebarSessionTabFromRaw(u"Archived"), std::nullopt);
}
