// A gallery of every shared control in every tone and state, rendered offscreen and saved for a
// person to look at (build/screenshots/controls-gallery.png).
#include "VorixUI/Controls/CoreAnimationPulse.h"
#include "VorixUI/Controls/GlyphImage.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixBrandMark.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixFormField.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixListRow.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixProgressBar.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixStatusDot.h"
#include "VorixUI/Controls/VorixSurface.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Controls/VorixToggleRow.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include "support/Screenshot.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

using VorixTheme::ColorRole;

namespace {

// Lines widgets up from the left at their own heights; the trailing stretch takes the spare width
// so that they are not spread out. The layout makes the container their parent. The container
// itself has no parent yet, so the caller has to put it into a layout.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 12)
{
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return container;
}

QWidget* heading(const QString& text)
{
    return new VorixLabel(text, VorixFont::system(11, QFont::DemiBold), ColorRole::textSubtle);
}

// Renders each sample through GlyphImage at size 18. The plain letter "A" sits beside the emoji so
// that ordinary text going through the same path can be compared with them.
QWidget* glyphs()
{
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const char* text : { "😀", "🚀", "🐱", "🍕", "✨", "A" }) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(GlyphImage::glyphImage(QString::fromUtf8(text), 18)));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return container;
}

// Lays out the whole symbol catalogue in rows of 24. It reads the names from VorixSymbols, so a
// newly added symbol shows up without a change here.
QWidget* symbolSheet()
{
    auto* container = new QWidget;
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const QStringList names = VorixSymbols::names();
    const int columns = 24;
    for (int i = 0; i < names.size(); ++i) {
        auto* symbol = new VorixSymbolView(names[i], 14, ColorRole::textMuted);
        symbol->setToolTip(names[i]);
        // Division gives the row and the remainder the column: index 23 ends row 0, index 24
        // starts row 1, and index 50 lands in row 2, column 2.
        grid->addWidget(symbol, i / columns, i % columns);
    }
    return container;
}

} // namespace

// Builds one window with two columns, fills the left with buttons, badges, selectors, bars and
// fields and the right with cards, notices, rows and artwork, then saves it as an image.
// Appearance is left to the person viewing it; the assertions cover only that a file path came
// back and that the loading button still reports loading.
TEST(ControlsGallery, EveryControlInEveryToneAndState)
{
    // Style, palette and font belong to the whole application, so they are set before the first
    // widget is built and stay in force for tests that run later in the same process. Fusion is
    // drawn by Qt itself, which keeps the native platform style out of the picture.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(VorixTheme::palette());
    QApplication::setFont(VorixFont::system(13));

    VorixSurface surface(ColorRole::bg);
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(32);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(10);
    right->setSpacing(10);
    // Both columns join the content's layout before they receive widgets, so each widget added
    // later gets content as its parent straight away. Equal stretch factors share the width
    // evenly.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    surface.setContent(content);

    // Buttons.
    left->addWidget(heading(QStringLiteral("BUTTONS")));
    // Kept in a variable because the last assertion of the test asks it for its state.
    auto* loading = new VorixPrimaryButton(
        QStringLiteral("Signing in"), true, false, QStringLiteral("checkmark"));
    left->addWidget(
        row({ new VorixPrimaryButton(QStringLiteral("Sign in"), false, false, std::nullopt),
            new VorixPrimaryButton(
                QStringLiteral("Send"), false, false, QStringLiteral("paperplane.fill")),
            loading,
            new VorixPrimaryButton(QStringLiteral("Disabled"), false, true, QStringLiteral("lock")),
            new VorixPrimaryButton(QStringLiteral("Both"), true, true, std::nullopt) }));
    auto* pressedPrimary
        = new VorixPrimaryButton(QStringLiteral("Pressed"), false, false, std::nullopt);
    // The pressed look is forced with setDown, as no mouse is involved in a rendered gallery.
    pressedPrimary->setDown(true);
    auto* pressedSecondary = new VorixSecondaryButton(QStringLiteral("Pressed"), std::nullopt);
    pressedSecondary->setDown(true);
    // The secondary button is built without a disabled argument, so its disabled look is reached
    // through the ordinary QWidget switch.
    auto* ownerDisabled = new VorixSecondaryButton(QStringLiteral("Owner disabled"), std::nullopt);
    ownerDisabled->setEnabled(false);
    left->addWidget(row({ new VorixSecondaryButton(QStringLiteral("Refresh"), std::nullopt),
        new VorixSecondaryButton(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise")),
        pressedSecondary, ownerDisabled, pressedPrimary }));
    // Icon buttons and status dots share a row. The last dot has no label, which shows the dot by
    // itself.
    left->addWidget(row({ new VorixIconButton(QStringLiteral("xmark"), QStringLiteral("Close")),
        new VorixIconButton(QStringLiteral("sidebar.left"), QStringLiteral("Sidebar")),
        new VorixIconButton(QStringLiteral("gearshape"), QStringLiteral("Settings")),
        new VorixIconButton(QStringLiteral("ellipsis"), QStringLiteral("More")),
        new VorixStatusDot(VorixStatusDot::Tone::success, QStringLiteral("Online")),
        new VorixStatusDot(VorixStatusDot::Tone::warning, QStringLiteral("Degraded")),
        new VorixStatusDot(VorixStatusDot::Tone::danger, QStringLiteral("Offline")),
        new VorixStatusDot(VorixStatusDot::Tone::neutral, QStringLiteral("Idle")),
        new VorixStatusDot(VorixStatusDot::Tone::success, std::nullopt) }));

    // Badges.
    left->addWidget(heading(QStringLiteral("BADGES")));
    // Six badges sit closer together than other rows, with a gap of 8 in place of the default 12.
    left->addWidget(row({ new VorixBadge(QStringLiteral("Neutral"), VorixBadge::Tone::neutral),
                            new VorixBadge(QStringLiteral("Info"), VorixBadge::Tone::info),
                            new VorixBadge(QStringLiteral("Success"), VorixBadge::Tone::success),
                            new VorixBadge(QStringLiteral("Warning"), VorixBadge::Tone::warning),
                            new VorixBadge(QStringLiteral("Danger"), VorixBadge::Tone::danger),
                            new VorixBadge(QStringLiteral("Purple"), VorixBadge::Tone::purple) },
        8));

    // Segmented selectors.
    left->addWidget(heading(QStringLiteral("SEGMENTED SELECTORS")));
    // The option ids are integers here, while the behaviour test uses strings; the selector takes
    // both.
    const QList<VorixSegmentedSelector::Option> ranges { { 7, QStringLiteral("7 days") },
        { 14, QStringLiteral("14 days") }, { 30, QStringLiteral("30 days") } };
    // The selection is 30 while the first segment is held down, so the picture shows a selected
    // and a pressed segment side by side.
    auto* pressedSelector
        = new VorixSegmentedSelector(ranges, 30, VorixSegmentStyle::underlinedPair);
    pressedSelector->segments()[0]->setDown(true);
    // The selection 0 matches none of 7, 14 and 30, so the last selector appears with nothing
    // highlighted.
    left->addWidget(row({ new VorixSegmentedSelector(ranges, 7, VorixSegmentStyle::capsulePill),
        pressedSelector, new VorixSegmentedSelector(ranges, 0, VorixSegmentStyle::capsulePill) }));

    // Progress bars.
    left->addWidget(heading(QStringLiteral("PROGRESS")));
    // The last two values are deliberate edge cases: 1.7 is clamped to 1 and fills the bar, and
    // NaN gives no fill. All pairs must have the same type for the list to be deduced, so a zero
    // written as 0 instead of 0.0 would not compile.
    for (const auto& [fraction, tone] :
        { std::pair { 0.0, ColorRole::accent }, std::pair { 0.35, ColorRole::success },
            std::pair { 0.7, ColorRole::warning }, std::pair { 1.7, ColorRole::danger },
            std::pair { std::numeric_limits<double>::quiet_NaN(), ColorRole::purple } }) {
        left->addWidget(new VorixProgressBar(fraction, tone));
    }

    // Search, form fields, toggles.
    left->addWidget(heading(QStringLiteral("FIELDS")));
    left->addWidget(new VorixSearchField(QStringLiteral("Search tools")));
    // Stands next to the empty field above, so placeholder text and entered text can be compared.
    auto* filled = new VorixSearchField(QStringLiteral("Search"));
    filled->setText(QStringLiteral("calendar"));
    left->addWidget(filled);
    left->addWidget(new VorixFormField(QStringLiteral("Name"), VorixFormField::Kind::input,
        QStringLiteral("Skill name"), QStringLiteral("Shown in the toolkit."), true));
    // With no placeholder given, the text area falls back to the localised default; it also has
    // neither helper line nor required marker, in contrast to the field above.
    left->addWidget(new VorixFormField(QStringLiteral("Instructions"),
        VorixFormField::Kind::textarea, std::nullopt, std::nullopt, false));
    left->addWidget(new VorixToggleRow(
        QStringLiteral("Heartbeat"), QStringLiteral("Check in every 30 minutes"), true));
    left->addWidget(
        new VorixToggleRow(QStringLiteral("Quiet"), QStringLiteral("Quiet hours"), false));
    // Takes up the spare height at the bottom, so the controls stay packed at the top although the
    // two columns differ in length.
    left->addStretch(1);

    // Cards and notices.
    right->addWidget(heading(QStringLiteral("CARDS")));
    // The fullest header: title, subtitle and a trailing badge. The two cards after it leave parts
    // out.
    auto* card = new VorixCard(QStringLiteral("Usage"), QStringLiteral("Last 7 days"),
        new VorixBadge(QStringLiteral("Live"), VorixBadge::Tone::success), ColorRole::surface);
    card->addContent(new QLabel(QStringLiteral("Content inherits 14 px textMuted.")));
    card->addContent(new VorixProgressBar(0.42, ColorRole::accent));
    right->addWidget(card);
    // With title, subtitle and trailing widget all absent, the card has no header and its content
    // stands alone.
    auto* bare = new VorixCard(std::nullopt, std::nullopt, nullptr, ColorRole::surfaceMuted);
    bare->addContent(new QLabel(QStringLiteral("A card without header")));
    right->addWidget(bare);
    // A trailing widget is enough to give the card a header, even with no title beside it.
    auto* trailingOnly = new VorixCard(std::nullopt, std::nullopt,
        new VorixSecondaryButton(QStringLiteral("Manage"), std::nullopt), ColorRole::bgElevated);
    trailingOnly->addContent(new QLabel(QStringLiteral("Only a trailing accessory")));
    right->addWidget(trailingOnly);

    right->addWidget(heading(QStringLiteral("NOTICES")));
    right->addWidget(new VorixStateNotice(QStringLiteral("Neutral"),
        QStringLiteral("Nothing to review right now."), VorixStateNotice::Tone::neutral));
    // The text is long on purpose, to show wrapping and the dot's position beside more than one
    // line.
    right->addWidget(new VorixStateNotice(QStringLiteral("Warning"),
        QStringLiteral("The local agent is not registered. Long descriptions wrap onto the next "
                       "line and the dot stays at the top."),
        VorixStateNotice::Tone::warning));
    right->addWidget(new VorixStateNotice(QStringLiteral("Danger"),
        QStringLiteral("The request failed."), VorixStateNotice::Tone::danger));
    right->addWidget(new VorixStateNotice(
        QStringLiteral("Success"), QStringLiteral("Saved."), VorixStateNotice::Tone::success));

    // List rows.
    right->addWidget(heading(QStringLiteral("LIST ROWS")));
    right->addWidget(new VorixListRow(QStringLiteral("local.fs.read"),
        QStringLiteral("Read files in the working directory"), QStringLiteral("doc.text"),
        ColorRole::accent, new VorixBadge(QStringLiteral("Safe"), VorixBadge::Tone::success)));
    // The subtitle is an empty string, to show how the row looks with a title alone.
    right->addWidget(new VorixListRow(QStringLiteral("local.system.exec"), QString(),
        QStringLiteral("terminal"), ColorRole::warning,
        new VorixStatusDot(VorixStatusDot::Tone::warning, QStringLiteral("Confirm"))));
    // Covers three cases at once: no leading icon, no trailing widget, and a subtitle wider than
    // the row.
    right->addWidget(new VorixListRow(QStringLiteral("no.leading.icon"),
        QStringLiteral("A subtitle that is far too long to fit on "
                       "the one line the row gives it, so it is cut"),
        std::nullopt, ColorRole::text, nullptr));

    // Brand, pulses, glyphs, symbols.
    right->addWidget(heading(QStringLiteral("BRAND, PULSE, GLYPHS")));
    // The size variant is chosen in the constructor, but the widget's pixel size is fixed
    // separately, so the two have to be kept in step: 32 for the sidebar mark and 72 for the hero
    // marks.
    auto* markSidebar = new VorixBrandMark(VorixBrandMark::Size::sidebar, true);
    markSidebar->setFixedSize(32, 32);
    auto* markHero = new VorixBrandMark(VorixBrandMark::Size::loginHero, true);
    markHero->setFixedSize(72, 72);
    // Differs from the mark before it only in the final flag, so any visible difference between
    // the two comes from that flag.
    auto* markBare = new VorixBrandMark(VorixBrandMark::Size::loginHero, false);
    markBare->setFixedSize(72, 72);
    // The pulses animate once shown, so their opacity in the image depends on the moment of
    // capture and may vary between runs.
    right->addWidget(row({ markSidebar, markHero, markBare,
        new CoreAnimationPulse(CoreAnimationPulseShape::circle(),
            VorixTheme::color(ColorRole::success), 1.6, { 0.35, 1 }, QSizeF(10, 10)),
        new CoreAnimationPulse(CoreAnimationPulseShape::roundedRectangle(6),
            VorixTheme::color(ColorRole::surfaceRaised), 1.2, { 0.4, 0.9 }, QSizeF(160, 12)) }));
    right->addWidget(glyphs());
    right->addWidget(symbolSheet());
    right->addStretch(1);

    // An explicit size keeps the window from depending on the size hints of its contents. Content
    // that outgrows it needs a larger value here.
    surface.resize(1400, 1300);
    surface.show();
    // Lets the pending layout and paint events run before the window is captured.
    QApplication::processEvents();
    const QString path = VorixTest::saveScreenshot(&surface, QStringLiteral("controls-gallery"));
    EXPECT_FALSE(path.isEmpty());
    EXPECT_TRUE(loading->isLoading());
}
