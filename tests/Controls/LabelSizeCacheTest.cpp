// Sizes of labels measured once per text, font, width and layout properties: whatever a label
// goes through, it reports the sizes a plain label freshly set up the same way computes.
#include "Core/RightPanel/AttentionDisplayRules.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixTextSizeCache.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using VorixTheme::ColorRole;

// Makes `twin` the plain QLabel a label is compared with: plain text in `font`.
void makePlainTwin(QLabel& twin, const QString& text, const QFont& font)
{
    twin.setTextFormat(Qt::PlainText);
    twin.setFont(font);
    twin.setText(text);
}

// A wrapped label breaks a word wider than its line where the line ends, where a plain one lets
// it run past the line: at a width narrower than its widest word it is taller than its twin, and
// where that word is wider than the label lets a word ask for, it asks for no more width than its
// twin. Everywhere else the sizes are the twin's.
bool breaksAWordAt(const QLabel& label, const QLabel& twin, int width)
{
    return label.wordWrap() && width < twin.minimumSizeHint().width();
}

void expectSameSizes(const QLabel& label, const QLabel& twin, const std::string& step)
{
    const bool longWord = label.wordWrap()
        && twin.minimumSizeHint().width() > 20 * label.fontMetrics().averageCharWidth();
    if (longWord) {
        EXPECT_LE(label.sizeHint().width(), twin.sizeHint().width()) << step;
        EXPECT_LE(label.minimumSizeHint().width(), twin.minimumSizeHint().width()) << step;
    } else {
        EXPECT_EQ(label.sizeHint(), twin.sizeHint()) << step;
        // Its least width is its widest word as its own lines break (a tab in text not aligned
        // left is a space there, which Qt's measure does not break at).
        if (label.wordWrap()) {
            EXPECT_LE(label.minimumSizeHint().width(), twin.minimumSizeHint().width()) << step;
            EXPECT_EQ(label.minimumSizeHint().height(), twin.minimumSizeHint().height()) << step;
        } else {
            EXPECT_EQ(label.minimumSizeHint(), twin.minimumSizeHint()) << step;
        }
    }
    for (int width : { 0, 60, 140, 333, 900 }) {
        if (breaksAWordAt(label, twin, width))
            EXPECT_GE(label.heightForWidth(width), twin.heightForWidth(width))
                << step << " at width " << width;
        else
            EXPECT_EQ(label.heightForWidth(width), twin.heightForWidth(width))
                << step << " at width " << width;
    }
}

} // namespace

// A label and a plain QLabel twin go through the same changes; after every one (and asked twice,
// the second time from the cache where it caches) they report the same sizes.
TEST(VorixLabelSizes, EqualAPlainLabelsAfterEveryChange)
{
    VorixTextSizeCache::clear();
    const QString words = QStringLiteral(
        "The restart comes from the health check, which times out while the nightly backup "
        "holds the disk.");
    VorixLabel label(words, VorixFont::system(13), ColorRole::textPrimary);
    const std::pair<std::string, std::function<void(QLabel&)>> steps[] = {
        { "as built", [](QLabel&) {} },
        { "wrapped", [](QLabel& l) { l.setWordWrap(true); } },
        { "another text",
            [&](QLabel& l) { l.setText(words + QStringLiteral(" Raising the timeout.")); } },
        { "larger font", [](QLabel& l) { l.setFont(VorixFont::system(17)); } },
        { "bold font", [](QLabel& l) { l.setFont(VorixFont::system(17, QFont::Bold)); } },
        { "contents margins", [](QLabel& l) { l.setContentsMargins(8, 2, 14, 6); } },
        { "margin", [](QLabel& l) { l.setMargin(5); } },
        { "indent", [](QLabel& l) { l.setIndent(12); } },
        { "centred", [](QLabel& l) { l.setAlignment(Qt::AlignCenter); } },
        { "minimum width", [](QLabel& l) { l.setMinimumWidth(150); } },
        { "maximum width", [](QLabel& l) { l.setMaximumWidth(420); } },
        { "the first text again", [&](QLabel& l) { l.setText(words); } },
        { "one line again", [](QLabel& l) { l.setWordWrap(false); } },
        { "selectable",
            [](QLabel& l) {
                l.setWordWrap(true);
                l.setTextInteractionFlags(Qt::TextSelectableByMouse);
            } },
        { "empty", [](QLabel& l) { l.setText(QString()); } },
    };
    // QLabel keeps its own hints through some changes (a minimum width), so the twin is set up
    // afresh with every change so far at each step.
    std::vector<std::function<void(QLabel&)>> applied;
    for (const auto& [name, change] : steps) {
        change(label);
        applied.push_back(change);
        QLabel twin;
        makePlainTwin(twin, words, VorixFont::system(13));
        for (const auto& each : applied)
            each(twin);
        expectSameSizes(label, twin, name);
        expectSameSizes(label, twin, name + " (again)");
    }
    EXPECT_GT(VorixTextSizeCache::count(), 0);
}

// The label's own measure of its text follows QLabel's for every kind of text and layout it
// reads: line breaks, tabs (kept when left-aligned, spaces otherwise), carriage returns, right-
// to-left and mixed scripts, words longer than the line, trailing spaces, each alignment, a frame
// with its default indent, one line and wrapped.
TEST(VorixLabelSizes, EqualAPlainLabelsForEveryKindOfText)
{
    const QString texts[] = {
        QStringLiteral("Backup"),
        QStringLiteral("First line\nsecond, longer line\n\nafter an empty one\n"),
        QStringLiteral("Name\tValue\tNotes with\ttabs"),
        QStringLiteral("carriage\rreturn and trailing spaces   "),
        QStringLiteral("مرحبا بالعالم، هذه جملة أطول قليلا من العربية"),
        QStringLiteral("שלום, mixed with English words and numbers 1234"),
        QStringLiteral("夜間バックアップがディスクを約四十分間占有します。再試行は自動です。"),
        QStringLiteral("Deploy finished 🚀 with two warnings ⚠️ and one note"),
        QStringLiteral(
            "averyveryverylongwordthatcannotbebrokenanywhereatallonitsown and then more"),
        QStringLiteral("   "),
    };
    const Qt::Alignment alignments[] = { Qt::AlignLeft | Qt::AlignVCenter,
        Qt::AlignRight | Qt::AlignBottom, Qt::AlignCenter, Qt::AlignJustify | Qt::AlignTop };
    const QFont fonts[] = { VorixFont::system(13), VorixFont::system(17, QFont::Bold) };
    for (const QString& text : texts) {
        for (const Qt::Alignment alignment : alignments) {
            for (const QFont& font : fonts) {
                for (const bool wrap : { false, true }) {
                    for (const bool framed : { false, true }) {
                        VorixTextSizeCache::clear();
                        VorixLabel label(text, font, ColorRole::text);
                        QLabel twin;
                        makePlainTwin(twin, text, font);
                        for (QLabel* each : { static_cast<QLabel*>(&label), &twin }) {
                            each->setAlignment(alignment);
                            each->setWordWrap(wrap);
                            if (framed)
                                each->setFrameStyle(QFrame::Box | QFrame::Plain);
                        }
                        const std::string step = text.left(12).toStdString() + " align "
                            + std::to_string(int(alignment)) + " size "
                            + std::to_string(font.pixelSize()) + (wrap ? " wrapped" : " one line")
                            + (framed ? " framed" : "");
                        expectSameSizes(label, twin, step);
                        if (breaksAWordAt(label, twin, 1))
                            EXPECT_GE(label.heightForWidth(1), twin.heightForWidth(1)) << step;
                        else
                            EXPECT_EQ(label.heightForWidth(1), twin.heightForWidth(1)) << step;
                    }
                }
            }
        }
    }
}

// The label draws its text from the layout it keeps, pixel for pixel as QLabel draws it: in
// boxes wider and narrower than the text (clipped), for each alignment, wrapped or not, framed,
// and disabled.
TEST(VorixLabelDrawing, DrawsItsTextAsAPlainLabelDoes)
{
    const QString texts[] = {
        QStringLiteral("Backup"),
        QStringLiteral("First line\nsecond, longer line\n\nafter an empty one"),
        QStringLiteral("Name\tValue\tNotes"),
        QStringLiteral("The restart comes from the health check, which times out while the "
                       "nightly backup holds the disk."),
        QStringLiteral("Deploy finished 🚀 with two warnings"),
        QStringLiteral("مرحبا بالعالم"),
    };
    const Qt::Alignment alignments[] = { Qt::AlignLeft | Qt::AlignVCenter,
        Qt::AlignRight | Qt::AlignBottom, Qt::AlignCenter, Qt::AlignJustify | Qt::AlignTop };
    const QSize boxes[] = { { 260, 90 }, { 70, 22 } };
    for (const QString& text : texts) {
        for (const Qt::Alignment alignment : alignments) {
            for (const QSize box : boxes) {
                for (const int variant : { 0, 1, 2, 3 }) {
                    VorixLabel label(text, VorixFont::system(13), ColorRole::text);
                    QLabel twin;
                    makePlainTwin(twin, text, label.font());
                    twin.setPalette(label.palette());
                    for (QLabel* each : { static_cast<QLabel*>(&label), &twin }) {
                        each->setAlignment(alignment);
                        each->setWordWrap(variant == 1 || variant == 3);
                        if (variant == 2)
                            each->setFrameStyle(QFrame::Box | QFrame::Plain);
                        each->setEnabled(variant != 3);
                        each->resize(box);
                    }
                    const std::string step = text.left(12).toStdString() + " align "
                        + std::to_string(int(alignment)) + " box " + std::to_string(box.width())
                        + " variant " + std::to_string(variant);
                    EXPECT_EQ(label.grab().toImage(), twin.grab().toImage()) << step;
                }
            }
        }
    }
}

// Inside a button (an attention card's header is one) a label still draws in its own colour,
// not in the button's text colour.
TEST(VorixLabelDrawing, KeepsItsColourInsideAButton)
{
    QPushButton button;
    auto* label = new VorixLabel(
        QStringLiteral("Nightly backup"), VorixFont::system(13), ColorRole::textMuted, &button);
    EXPECT_EQ(label->palette().brush(label->foregroundRole()).color(),
        VorixTheme::color(ColorRole::textMuted));
}

TEST(VorixLabelSizes, ALabelBuiltAgainWithTheSameTextIsNotMeasuredAgain)
{
    VorixTextSizeCache::clear();
    const QString text = QStringLiteral("Nightly backup holds the disk for about forty minutes.");
    const auto build = [&] {
        auto label
            = std::make_unique<VorixLabel>(text, VorixFont::system(13), ColorRole::textMuted);
        label->setWordWrap(true);
        return label;
    };
    const auto first = build();
    const int height = first->heightForWidth(120);
    const QSize hint = first->sizeHint();
    const qsizetype held = VorixTextSizeCache::count();
    ASSERT_GT(held, 0);
    const auto second = build();
    EXPECT_EQ(second->heightForWidth(120), height);
    EXPECT_EQ(second->sizeHint(), hint);
    EXPECT_EQ(VorixTextSizeCache::count(), held) << "the second label found every size there";
}

TEST(AttentionOptionChipSize, FollowsItsTextAndFont)
{
    VorixTextSizeCache::clear();
    const AttentionOptionStyle style {};
    AttentionOptionChip chip(QStringLiteral("Approve"), style);
    const auto freshHint = [&] {
        AttentionOptionChip fresh(chip.text(), style);
        fresh.setFont(chip.font());
        return fresh.sizeHint();
    };
    const QSize approve = chip.sizeHint();
    EXPECT_EQ(approve, freshHint());
    chip.setText(QStringLiteral("Approve and remember for this device"));
    EXPECT_GT(chip.sizeHint().width(), approve.width());
    EXPECT_EQ(chip.sizeHint(), freshHint());
    chip.setFont(VorixFont::system(16, QFont::DemiBold));
    EXPECT_EQ(chip.sizeHint(), freshHint());
    chip.setText(QStringLiteral("Approve"));
    EXPECT_EQ(chip.sizeHint(), freshHint());
}
