// Parts of a view shown before the view is on screen are laid out once, when it comes on screen,
// at the size they have then; shown while their parent is on screen, at once.
#include "VorixUI/Controls/VorixVisibility.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A label that counts how often a layout asks for its size.
class CountingLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize sizeHint() const override
    {
        ++asked;
        return QLabel::sizeHint();
    }
    mutable int asked = 0;
};

struct Part
{
    QWidget* box = nullptr;
    CountingLabel* label = nullptr;
};

Part makePart(QWidget* parent)
{
    Part part;
    part.box = new QWidget(parent);
    auto* layout = new QVBoxLayout(part.box);
    part.label = new CountingLabel(QStringLiteral("A line of text"));
    layout->addWidget(part.label);
    return part;
}

} // namespace

TEST(Visibility, APartShownBeforeItsWindowIsLaidOutWhenTheWindowShows)
{
    QWidget window;
    window.resize(400, 300);
    Part part = makePart(&window);
    part.box->setGeometry(0, 0, 300, 200);
    VorixVisibility::setVisible(part.box, false);
    VorixVisibility::setVisible(part.box, true);
    EXPECT_EQ(part.label->asked, 0) << "laid out before anything is on screen";
    EXPECT_TRUE(part.box->isVisibleTo(&window));

    window.show();
    EXPECT_TRUE(part.box->isVisible());
    EXPECT_GT(part.label->asked, 0);
    EXPECT_EQ(
        part.label->geometry().width(), 300 - 2 * part.box->layout()->contentsMargins().left())
        << "laid out at the size the part has on screen";

    // On screen, a part hidden and shown again is laid out at once, as Qt does.
    VorixVisibility::setVisible(part.box, false);
    EXPECT_FALSE(part.box->isVisible());
    part.box->setGeometry(0, 0, 200, 100);
    VorixVisibility::setVisible(part.box, true);
    EXPECT_TRUE(part.box->isVisible());
    EXPECT_EQ(
        part.label->geometry().width(), 200 - 2 * part.box->layout()->contentsMargins().left());
    EXPECT_TRUE(part.box->layout()->isEnabled());
}
