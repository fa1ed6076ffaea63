// The header's model and preset chooser: which row and chip are marked, when the card closes,
// what the column does with a choice, and a long model list that stays reachable.
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/UnifiedModelMenuButton.h"

#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ChatChooserPresetChip preset(const char* id, const char* label, ChatChooserPresetIcon icon)
{
    return { QString::fromLatin1(id), QString::fromLatin1(label), std::nullopt, icon };
}

QList<ChatChooserPresetChip> presets()
{
    return {
        preset("performance", "Performance", ChatChooserPresetIcon::performance),
        preset("balanced", "Balanced", ChatChooserPresetIcon::balanced),
        preset("economy", "Economy", ChatChooserPresetIcon::economy),
        preset("__custom__", "Custom", ChatChooserPresetIcon::custom),
    };
}

// Ids stay unique while names repeat after six: index 6 gives "m6", named "Claude Sonnet 4" again.
// Tests should therefore tell rows apart by id.
QList<ChatChooserModel> models(int count)
{
    const char* names[] = { "Claude Sonnet 4", "GPT-4.1", "Gemini 2.5 Pro", "Llama 3.3 70B",
        "Mistral Large", "Qwen 3" };
    QList<ChatChooserModel> list;
    for (int i = 0; i < count; ++i)
        list.append(
            { QStringLiteral("m%1").arg(i), QString::fromLatin1(names[i % 6]), {}, {}, {} });
    return list;
}

// The label, the active model "m0" and the preset "balanced" are fixed whatever the arguments, so
// with a count of 0 the active id matches no entry in the list.
UnifiedModelMenuButton::Content content(int modelCount = 4, bool withPresets = true)
{
    return { QStringLiteral("Claude Sonnet 4"), QStringLiteral("m0"), models(modelCount),
        withPresets ? presets() : QList<ChatChooserPresetChip> {}, QStringLiteral("balanced") };
}

// Searches all descendants by object name and drops the ones hidden inside the popover.
// isVisibleTo() ignores whether the popover itself is on screen and whether a scroll area clips
// the child, so rows scrolled out of view still count.
template <typename T> QList<T*> shown(QWidget* popover, const char* name)
{
    QList<T*> found;
    for (T* child : popover->findChildren<T*>(QLatin1String(name)))
        if (child->isVisibleTo(popover))
            found.append(child);
    return found;
}

} // namespace

TEST(ModelMenu, MarksFollowTheActiveIdentifiers)
{
    const ChatChooserModel model { QStringLiteral("m1"), QStringLiteral("GPT"), {}, {}, {} };
    EXPECT_TRUE(UnifiedModelMenuButton::isModelSelected(model, QStringLiteral("m1")));
    EXPECT_FALSE(UnifiedModelMenuButton::isModelSelected(model, QStringLiteral("m2")));
    EXPECT_FALSE(UnifiedModelMenuButton::isModelSelected(model, std::nullopt));

    // Each case varies the icon and the active id, while the chip's own id stays "p". "other" is
    // thus a real preset that isn't this chip, and nullopt means no preset is active.
    struct Case
    {
        ChatChooserPresetIcon icon;
        std::optional<QString> active;
        bool marked;
    };
    const Case cases[] = {
        { ChatChooserPresetIcon::balanced, QStringLiteral("p"), true },
        { ChatChooserPresetIcon::balanced, QStringLiteral("other"), false },
        { ChatChooserPresetIcon::balanced, std::nullopt, false },
        // With no active preset the custom chip stands for the user's own routing.
        { ChatChooserPresetIcon::custom, std::nullopt, true },
        { ChatChooserPresetIcon::custom, QStringLiteral("other"), false },
    };
    for (const Case& c : cases) {
        const ChatChooserPresetChip chip { QStringLiteral("p"), QStringLiteral("P"), {}, c.icon };
        // The message prints the icon's number and the active id, since a failure inside the loop
        // would not otherwise tell which case it was.
        EXPECT_EQ(UnifiedModelMenuButton::isPresetActive(chip, c.active), c.marked)
            << int(c.icon) << " " << c.active.value_or(QStringLiteral("none")).toStdString();
    }
}

TEST(ModelMenu, ChoicesCallBackAndCloseTheCardExceptForTheCustomPreset)
{
    UnifiedModelMenuButton button;
    button.setContent(content());
    button.show();
    QStringList calls;
    button.onSelectModel = [&](const QString& id) { calls.append(QStringLiteral("model ") + id); };
    button.onSelectPreset
        = [&](const QString& id) { calls.append(QStringLiteral("preset ") + id); };
    // Records whether the card is still open at the moment of the call. The plain "manage"
    // expected at the end proves that the card closes before the callback runs, not merely
    // afterwards.
    button.onTapManage = [&] {
        calls.append(
            button.isPresented() ? QStringLiteral("manage while open") : QStringLiteral("manage"));
    };

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.isPresented());
    QList<QAbstractButton*> rows = shown<QAbstractButton>(button.popover(), "modelRow");
    // An assertion rather than an expectation, because the next step indexes into the list.
    ASSERT_EQ(rows.size(), 4);
    // The row of the model already chosen still reports it.
    rows[0]->click();
    EXPECT_FALSE(button.isPresented());

    // Choosing the model closed the card, so it has to be opened again before the chips can be
    // tried.
    button.setPresented(true);
    const QList<QAbstractButton*> chips = shown<QAbstractButton>(button.popover(), "presetChip");
    ASSERT_EQ(chips.size(), 4);
    // Index 3 is the custom chip, following the order in presets().
    chips[3]->click();
    EXPECT_TRUE(button.isPresented()) << "the custom preset keeps the card open";
    // The chips are looked up again so that the test doesn't depend on the earlier pointers
    // surviving the previous click. Index 1 is "balanced", which is already active and still
    // reports.
    shown<QAbstractButton>(button.popover(), "presetChip")[1]->click();
    EXPECT_FALSE(button.isPresented());

    button.setPresented(true);
    shown<QAbstractButton>(button.popover(), "manageModels").first()->click();
    EXPECT_FALSE(button.isPresented());
    // One entry for each click, in order. The button hands "__custom__" to onSelectPreset like any
    // other id; telling it apart is left to the column's model, tested further down.
    EXPECT_EQ(calls,
        QStringList({ QStringLiteral("model m0"), QStringLiteral("preset __custom__"),
            QStringLiteral("preset balanced"), QStringLiteral("manage") }));
}

TEST(ModelMenu, CardLeavesOutWhatIsMissingAndScrollsALongList)
{
    UnifiedModelMenuButton button;
    button.show();

    // With neither models nor presets, the card should hold only the empty notice and the settings
    // link.
    button.setContent(content(0, false));
    button.setPresented(true);
    EXPECT_TRUE(shown<QWidget>(button.popover(), "presetChip").isEmpty());
    const QList<QWidget*> empty = shown<QWidget>(button.popover(), "modelMenuEmpty");
    ASSERT_EQ(empty.size(), 1);
    EXPECT_GE(empty.first()->height(), 80);
    EXPECT_EQ(shown<QWidget>(button.popover(), "manageModels").size(), 1)
        << "the settings link shows without models too";
    button.setPresented(false);
    // As a person would: the window takes the focus back before the card opens again.
    QTest::qWait(30);

    button.setContent(content(12));
    button.setPresented(true);
    QScrollArea* list = button.popover()->findChild<QScrollArea*>(QStringLiteral("modelList"));
    ASSERT_TRUE(list);
    // The list's height is capped, so twelve rows have to overflow it for the scroll checks below
    // to mean anything.
    EXPECT_EQ(list->height(), 320);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "rows beyond the frame scroll into it";
    const QList<QAbstractButton*> rows = shown<QAbstractButton>(button.popover(), "modelRow");
    ASSERT_EQ(rows.size(), 12);
    // Scrolling to the last row must move the bar off zero, which shows that the row started below
    // the visible part and can be reached.
    list->ensureWidgetVisible(rows.last());
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    // Back to the top, so the screenshot shows the first rows.
    list->verticalScrollBar()->setValue(0);
    QWidget* card = button.popover();
    // Lets pending layout and paint events run before the capture; the check after it catches a
    // card that closed meanwhile.
    QTest::qWait(20);
    ASSERT_TRUE(button.isPresented());
    EXPECT_FALSE(VorixTest::saveScreenshot(card, QStringLiteral("chat-model-menu")).isEmpty());
}

TEST(ModelMenu, ALongLabelWidensTheButtonAtItsHeight)
{
    UnifiedModelMenuButton button;
    button.setContent(content());
    // Taken before the content changes, as the baseline for both the width and the height
    // comparison.
    const QSize shortHint = button.sizeHint();
    UnifiedModelMenuButton::Content longer = content();
    longer.label = QStringLiteral("A very long model display name that never gets cut");
    button.setContent(longer);
    EXPECT_GT(button.sizeHint().width(), shortHint.width() + 200);
    EXPECT_EQ(button.sizeHint().height(), 42);
    EXPECT_EQ(shortHint.height(), 42);
}

TEST(ModelMenu, TheColumnShowsAChosenModelAtOnceAndRoutesPresets)
{
    ChatPaneModel model;
    ModelSelectionState selection;
    // No active model is set here, which is why the label reads "Auto" before the first choice.
    selection.chooserModels = models(3);
    selection.presetChips = presets();
    model.setModelSelection(selection);
    QStringList calls;
    // The id is taken by value so that it lives in the coroutine's own frame. The captured list is
    // reached through the closure, which the model keeps for the whole test.
    model.onSelectPreset = [&](QString id) -> QCoro::Task<void> {
        calls.append(QStringLiteral("preset ") + id);
        co_return;
    };
    model.onTapCustomPreset = [&] { calls.append(QStringLiteral("custom")); };
    model.onTapManageModels = [&] { calls.append(QStringLiteral("manage")); };
    // The view holds a pointer to the model, so the model is declared first and destroyed last.
    CenterChatView view(&model, false);
    view.resize(900, 600);
    view.show();
    UnifiedModelMenuButton* menu = view.modelMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->content().label, QStringLiteral("Auto"));

    // No persisting action given: the choice still shows.
    model.selectMainChatModel(QStringLiteral("m1"));
    // "m1" is the second entry from models(3), so its display name is "GPT-4.1". The unlisted id
    // below has no entry to take a name from and is shown as it is.
    EXPECT_EQ(menu->content().label, QStringLiteral("GPT-4.1"));
    EXPECT_EQ(menu->content().activeModelID, QStringLiteral("m1"));
    model.selectMainChatModel(QStringLiteral("unlisted"));
    EXPECT_EQ(menu->content().label, QStringLiteral("unlisted"));

    // The custom id must reach onTapCustomPreset and leave onSelectPreset uncalled; "economy"
    // takes the other way.
    model.selectPreset(QStringLiteral("__custom__"));
    model.selectPreset(QStringLiteral("economy"));
    model.manageModels();
    // Gives the event loop a turn, in case the preset's coroutine isn't run straight from the
    // call.
    QTest::qWait(10);
    EXPECT_EQ(calls,
        QStringList({ QStringLiteral("custom"), QStringLiteral("preset economy"),
            QStringLiteral("manage") }));
    EXPECT_FALSE(model.modelSelection().activePresetID) << "a preset is the caller's to apply";
}

// In a narrow window (the compact layout, down to the smallest window) the card keeps inside the
// window's edges, whether its button sits at the right edge or the left one.
TEST(ModelMenu, TheCardStaysInsideANarrowWindow)
{
    const struct
    {
        const char* name;
        int windowWidth;
        bool atRightEdge;
    } cases[] = {
        { "smallest window, button at the right", 480, true },
        { "smallest window, button at the left", 480, false },
        { "compact, button at the right", 690, true },
        { "wide, button at the right", 900, true },
    };
    for (const auto& c : cases) {
        QWidget window;
        window.resize(c.windowWidth, 700);
        // The window owns the button, so both go at the end of each pass.
        auto* button = new UnifiedModelMenuButton(&window);
        button->setContent(content(6));
        // The button needs its final width before it is placed. At 150 wide in a 480 window, the
        // right-hand case would put it at 480 - 150 - 8 = 322.
        button->adjustSize();
        button->move(c.atRightEdge ? c.windowWidth - button->width() - 8 : 8, 12);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        button->setPresented(true);
        QWidget* card = button->popover();
        ASSERT_TRUE(card) << c.name;
        QTest::qWait(20);
        // Window and parts are both mapped to global coordinates, so they compare directly even if
        // the card is a window of its own.
        const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
        // Starts as a null rectangle, which a union ignores, so the result spans just the visible
        // parts and not any margin the card has around them.
        QRect drawn;
        for (const char* part : { "presetChip", "modelList", "manageModels" }) {
            for (QWidget* shownPart : shown<QWidget>(card, part))
                drawn |= QRect(shownPart->mapToGlobal(QPoint(0, 0)), shownPart->size());
        }
        // Without this, finding no parts would leave a null rectangle for the edge checks to
        // judge.
        ASSERT_FALSE(drawn.isEmpty()) << c.name;
        // Only the left and right edges are checked; the card's vertical position is left open.
        EXPECT_GE(drawn.left(), inside.left()) << c.name;
        EXPECT_LE(drawn.right(), inside.right()) << c.name;
        if (c.windowWidth == 480 && c.atRightEdge)
            VorixTest::saveScreenshot(card, QStringLiteral("chat-model-menu-compact"));
        // Closes the card and lets the events settle before the window under it is destroyed and
        // the next case opens its own.
        button->setPresented(false);
        QTest::qWait(30);
    }
}
