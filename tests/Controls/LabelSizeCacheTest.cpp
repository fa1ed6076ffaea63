// Sizes of labels measured once per text, font, width and layout properties: whatever a label
// goes through, it reports the sizes a plain label freshly set up the same way computes.
#include "Core/RightPanel/AttentionDisplayRules.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixTextSizeCache.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

namespace {

using VorixTheme::ColorRole;

// The plain label that `label` should measure like.
std::unique_ptr<QLabel> freshCopy(const VorixLabel& label)
{
    auto copy = std::make_unique<QLabel>();
    copy->setTextFormat(label.textFormat());
    copy->setFont(label.font());
    copy->setText(label.text());
    copy->setWordWrap(label.wordWrap());
    copy->setAlignment(label.alignment());
    copy->setIndent(label.indent());
    copy->setMargin(label.margin());
    copy->setContentsMargins(label.contentsMargins());
    copy->setMinimumSize(label.minimumSize());
    copy->setMaximumSize(label.maximumSize());
    copy->setTextInteractionFlags(label.textInteractionFlags());
    return copy;
}

void expectSameSizes(const VorixLabel& label, const std::string& step)
{
    const std::unique_ptr<QLabel> copy = freshCopy(label);
    EXPECT_EQ(label.sizeHint(), copy->sizeHint()) << step;
    EXPECT_EQ(label.minimumSizeHint(), copy->minimumSizeHint()) << step;
    for (int width : { 0, 60, 140, 333, 900 })
        EXPECT_EQ(label.heightForWidth(width), copy->heightForWidth(width))
            << step << " at width " << width;
}

} // namespace

TEST(VorixLabelSizes, EqualAFreshLabelsAfterEveryChange)
{
    VorixTextSizeCache::clear();
    const QString words = QStringLiteral(
        "The restart comes from the health check, which times out while the nightly backup "
        "holds the disk.");
    VorixLabel label(words, VorixFont::system(13), ColorRole::textPrimary);
    // Each step changes one thing that shapes the text; the label is asked after every one.
    const std::pair<std::string, std::function<void()>> steps[] = {
        { "as built", [] {} },
        { "wrapped", [&] { label.setWordWrap(true); } },
        { "another text", [&] { label.setText(words + QStringLiteral(" Raising the timeout.")); } },
        { "larger font", [&] { label.setFont(VorixFont::system(17)); } },
        { "bold font", [&] { label.setFont(VorixFont::system(17, QFont::Bold)); } },
        { "contents margins", [&] { label.setContentsMargins(8, 2, 14, 6); } },
        { "margin", [&] { label.setMargin(5); } },
        { "indent", [&] { label.setIndent(12); } },
        { "centred", [&] { label.setAlignment(Qt::AlignCenter); } },
        { "minimum width", [&] { label.setMinimumWidth(150); } },
        { "maximum width", [&] { label.setMaximumWidth(420); } },
        { "the first text again", [&] { label.setText(words); } },
        { "one line again", [&] { label.setWordWrap(false); } },
        { "selectable", [&] {
             label.setWordWrap(true);
             label.setTextInteractionFlags(Qt::TextSelectableByMouse);
         } },
        { "empty", [&] { label.setText(QString()); } },
    };
    for (const auto& [name, change] : steps) {
        change();
        expectSameSizes(label, name);
        // Asked again, from the cache this time where it caches.
        expectSameSizes(label, name + " (again)");
    }
    EXPECT_GT(VorixTextSizeCache::count(), 0);
}

TEST(VorixLabelSizes, ALabelBuiltAgainWithTheSameTextIsNotMeasuredAgain)
{
    VorixTextSizeCache::clear();
    const QString text = QStringLiteral("Nightly backup holds the disk for about forty minutes.");
    const auto build = [&] {
        auto label = std::make_unique<VorixLabel>(text, VorixFont::system(13), ColorRole::textMuted);
        label->setWordWrap(true);
        return label;
    };
    const auto first = build();
    const int height = first->heightForWidth(120);
    const QSize hint = first->sizeHint();
    const qsizetype held = VorixTextSizeCache::count();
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
