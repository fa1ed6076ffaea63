// The mouse wheel over a combo box or spin box the user has not focused scrolls the page and
// changes nothing; once the control has the keyboard focus the wheel changes it.
#include "VorixUI/Controls/VorixWheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One notch down over the middle of `control`, as it reaches the control (a spin box's text
// field passes it on to the spin box).
void wheelOver(QWidget* control)
{
    const QPointF position = control->rect().center();
    QWheelEvent event(position, control->mapToGlobal(position), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &event);
}

} // namespace

TEST(VorixWheelGuard, AWheelOverAnUnfocusedChoiceScrollsThePageAndChangesNothing)
{
    VorixWheelGuard::install();
    QScrollArea area;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* field = new QLineEdit;
    auto* combo = new QComboBox;
    combo->addItems({ "English", "中文", "Español", "Português" });
    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItems({ "model-a", "model-b", "model-c" });
    auto* spin = new QSpinBox;
    spin->setRange(0, 100);
    spin->setValue(50);
    auto* doubleSpin = new QDoubleSpinBox;
    doubleSpin->setRange(0, 1);
    doubleSpin->setSingleStep(0.1);
    doubleSpin->setValue(0.5);
    for (QWidget* w : { static_cast<QWidget*>(field), static_cast<QWidget*>(combo),
             static_cast<QWidget*>(editable), static_cast<QWidget*>(spin),
             static_cast<QWidget*>(doubleSpin) })
        layout->addWidget(w);
    auto* filler = new QWidget;
    filler->setFixedHeight(2000);
    layout->addWidget(filler);
    area.setWidget(page);
    area.setWidgetResizable(true);
    area.resize(320, 400);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));

    struct Case
    {
        const char* name;
        QWidget* control;
        std::function<QString()> value;
    };
    const Case cases[] = {
        { "combo box", combo, [combo] { return combo->currentText(); } },
        { "editable combo box", editable, [editable] { return editable->currentText(); } },
        { "spin box", spin, [spin] { return spin->text(); } },
        { "double spin box", doubleSpin, [doubleSpin] { return doubleSpin->text(); } },
    };
    QScrollBar* bar = area.verticalScrollBar();
    for (const Case& c : cases) {
        // The wheel alone never focuses it.
        EXPECT_NE(c.control->focusPolicy(), Qt::WheelFocus) << c.name;
        field->setFocus(Qt::MouseFocusReason);
        bar->setValue(0);
        const QString before = c.value();
        wheelOver(c.control);
        EXPECT_EQ(c.value(), before) << c.name << ": changed under the wheel";
        EXPECT_GT(bar->value(), 0) << c.name << ": the page did not scroll";
        EXPECT_FALSE(c.control->hasFocus()) << c.name;

        // Clicked or tabbed into, it is the user's to change.
        bar->setValue(0);
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.control->hasFocus()) << c.name;
        wheelOver(c.control);
        EXPECT_NE(c.value(), before) << c.name << ": the focused control ignored the wheel";
        EXPECT_EQ(bar->value(), 0) << c.name << ": the page scrolled instead";
    }
}
