// The application style's own controls: scroll bars as a thin handle without arrow buttons, combo
// boxes as the theme's field frame with a chevron.
#include "VorixUI/Theme/VorixStyle.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "support/Screenshot.h"

#include <QComboBox>
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

TEST(VorixStyleTest, ScrollBarsAreAThinHandleWithoutArrowButtons)
{
    VorixStyle style;
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(&style);
    bar.setRange(0, 1000);
    bar.setPageStep(100);
    bar.resize(bar.sizeHint().width(), 300);
    EXPECT_EQ(bar.sizeHint().width(), 10);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.pageStep = bar.pageStep();
    option.sliderPosition = 0;
    option.rect = bar.rect();
    EXPECT_TRUE(
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine).isEmpty());
    const QRect top
        = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(top.top(), 0);
    EXPECT_EQ(top.height(), 300 * 100 / 1100);
    option.sliderPosition = 1000;
    const QRect end
        = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(end.bottom(), 299);
    // A click below the handle pages down, as with any scroll bar.
    option.sliderPosition = 0;
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 250)),
        QStyle::SC_ScrollBarAddPage);
}

TEST(VorixStyleTest, ComboBoxesAndScrollBarsWearTheTheme)
{
    VorixStyle style;
    QWidget window;
    window.setPalette(VorixTheme::palette());
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    combo->setStyle(&style);
    combo->addItems({ QStringLiteral("English"), QStringLiteral("Español") });
    layout->addWidget(combo);
    auto* bar = new QScrollBar(Qt::Horizontal, &window);
    bar->setStyle(&style);
    bar->setRange(0, 100);
    layout->addWidget(bar);
    window.resize(260, 90);
    window.show();
    const QImage shot = combo->grab().toImage();
    // Inside the frame, away from the text: the field frame's fill.
    const QColor fill = shot.pixelColor(shot.width() - 40, shot.height() / 2);
    EXPECT_EQ(fill.rgb(), VorixTheme::color(VorixTheme::ColorRole::surfaceMuted).rgb());
    VorixTest::saveScreenshot(&window, QStringLiteral("vorix-style-controls"));
}

// A combo box sized to its contents holds its longest item in the text field the style draws,
// which starts inset and ends at the chevron: with Fusion's own measure the text was cut
// ("Anthropic" showed as "Anthrop").
TEST(VorixStyleTest, AComboBoxSizedToItsContentsShowsItsLongestItemWhole)
{
    VorixStyle style;
    for (const int pixels : { 11, 13, 16 }) {
        QComboBox combo;
        combo.setStyle(&style);
        QFont font = combo.font();
        font.setPixelSize(pixels);
        combo.setFont(font);
        combo.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo.addItems({ QStringLiteral("GPT-5.4"), QStringLiteral("Claude Sonnet 4.5"),
            QStringLiteral("Anthropic") });
        combo.resize(combo.sizeHint());
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        const QRect field = style.subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
        // Qt's label keeps a pixel clear on either side of the text.
        EXPECT_GE(field.width(),
            combo.fontMetrics().horizontalAdvance(QStringLiteral("Claude Sonnet 4.5")) + 2)
            << pixels << " px";
    }
}
