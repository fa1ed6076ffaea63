// Where the keyboard goes when the control that holds it leaves the screen (VorixKeyboardPlace),
// for every way a control leaves: hidden, its row hidden, taken out of its window, deleted later,
// deleted at once, its page switched away, its row built anew. In a window of two rows, each with
// a button, inside a marked place, with a button after the place: the keyboard never lands on
// the other row's button or the one after the place, and the keys typed then press nothing (in a
// sheet, Return does not confirm); Tab goes on from the place into its rows.
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A window (or a sheet with a primary button) holding a place with two rows of one button each,
// the place on a page of a stack, and a button after the place.
struct KeyboardPlaceWindow
{
    std::unique_ptr<QWidget> window;
    VorixSheet* sheet = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* place = nullptr;
    QPointer<QWidget> rows[2];
    QPointer<QPushButton> buttons[2];
    QPushButton* after = nullptr;
    int presses = 0;

    explicit KeyboardPlaceWindow(bool inSheet)
    {
        QVBoxLayout* layout = nullptr;
        if (inSheet) {
            sheet = new VorixSheet(QStringLiteral("Rows"));
            sheet->setAttribute(Qt::WA_DeleteOnClose, false);
            window.reset(sheet);
            QObject::connect(sheet->addPrimaryButton(QStringLiteral("Confirm")),
                &QAbstractButton::clicked, [this] { ++presses; });
            layout = sheet->bodyLayout();
        } else {
            window = std::make_unique<QWidget>();
            layout = new QVBoxLayout(window.get());
        }
        pages = new QStackedWidget(window.get());
        auto* page = new QWidget(pages);
        auto* pageLayout = new QVBoxLayout(page);
        place = new QWidget(page);
        VorixKeyboardPlace::mark(place, QStringLiteral("Rows"));
        auto* rowsLayout = new QVBoxLayout(place);
        for (int i = 0; i < 2; ++i) {
            rows[i] = new QWidget(place);
            auto* rowLayout = new QVBoxLayout(rows[i]);
            buttons[i] = new QPushButton(QStringLiteral("Row %1").arg(i), rows[i]);
            buttons[i]->setAutoDefault(false);
            QObject::connect(buttons[i], &QAbstractButton::clicked, [this] { ++presses; });
            rowLayout->addWidget(buttons[i]);
            rowsLayout->addWidget(rows[i]);
        }
        pageLayout->addWidget(place);
        pages->addWidget(page);
        pages->addWidget(new QWidget(pages));
        layout->addWidget(pages);
        after = new QPushButton(QStringLiteral("After"), window.get());
        after->setAutoDefault(false);
        QObject::connect(after, &QAbstractButton::clicked, [this] { ++presses; });
        layout->addWidget(after);
        window->resize(320, 240);
        if (sheet)
            sheet->open();
        else
            window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

struct Leaving
{
    const char* how;
    // Takes the first row's button off the screen, as a view may.
    std::function<void(KeyboardPlaceWindow&)> leave;
    // The place the keyboard rests on then.
    std::function<QWidget*(KeyboardPlaceWindow&)> restsOn;
};

} // namespace

TEST(KeyboardPlace, AControlThatLeavesLeavesTheKeyboardWhereNoKeyActs)
{
    const auto onPlace = [](KeyboardPlaceWindow& w) -> QWidget* { return w.place; };
    const QList<Leaving> ways = {
        { "hidden", [](KeyboardPlaceWindow& w) { w.buttons[0]->hide(); }, onPlace },
        { "its row hidden", [](KeyboardPlaceWindow& w) { w.rows[0]->hide(); }, onPlace },
        { "taken out of its window", [](KeyboardPlaceWindow& w) { w.rows[0]->setParent(nullptr); },
            onPlace },
        { "deleted later",
            [](KeyboardPlaceWindow& w) {
                w.rows[0]->deleteLater();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            },
            onPlace },
        { "deleted at once",
            [](KeyboardPlaceWindow& w) {
                delete w.rows[0].data();
                QCoreApplication::processEvents();
            },
            onPlace },
        // The place goes with its page: the keyboard rests on the page shown instead, which has
        // no control.
        { "its page switched away", [](KeyboardPlaceWindow& w) { w.pages->setCurrentIndex(1); },
            [](KeyboardPlaceWindow& w) -> QWidget* { return w.pages->currentWidget(); } },
    };
    for (const bool inSheet : { false, true }) {
        for (const Leaving& way : ways) {
            SCOPED_TRACE(std::string(inSheet ? "sheet, " : "window, ") + way.how);
            KeyboardPlaceWindow w(inSheet);
            w.buttons[0]->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), w.buttons[0].data());
            way.leave(w);
            EXPECT_EQ(QApplication::focusWidget(), way.restsOn(w));
            for (const Qt::Key key :
                { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select })
                QTest::keyClick(w.window->windowHandle(), key);
            EXPECT_EQ(w.presses, 0) << "a key pressed a control";
        }
    }
}

// Tab from the place reaches its first control, Shift+Tab the control before it; a place is read
// by its name and draws its focus ring.
TEST(KeyboardPlace, TabGoesOnFromThePlaceIntoItsControls)
{
    KeyboardPlaceWindow w(false);
    w.buttons[0]->setFocus(Qt::TabFocusReason);
    w.buttons[0]->hide();
    ASSERT_EQ(QApplication::focusWidget(), w.place);
    EXPECT_EQ(w.place->accessibleName(), QStringLiteral("Rows"));
    auto* ring = w.place->findChild<QWidget*>(QStringLiteral("placeFocusRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    QTest::keyClick(w.window->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.buttons[1].data());
    EXPECT_FALSE(ring->isVisible());
}

// A control built anew for the same thing takes the keyboard over, also when it shows only from
// the event loop; the user's own move in between wins.
TEST(KeyboardPlace, AControlBuiltAnewTakesTheKeyboardOver)
{
    KeyboardPlaceWindow w(false);
    w.buttons[0]->setFocus(Qt::TabFocusReason);
    auto* again = new QPushButton(QStringLiteral("Row 0"), w.place);
    w.place->layout()->addWidget(again);
    VorixKeyboardPlace::handOver(w.buttons[0], again);
    w.rows[0]->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), again);

    again->setFocus(Qt::TabFocusReason);
    auto* third = new QPushButton(QStringLiteral("Row 0 again"), w.place);
    w.place->layout()->addWidget(third);
    VorixKeyboardPlace::handOver(again, third);
    w.after->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.after) << "the hand-over took the user's move";
}
