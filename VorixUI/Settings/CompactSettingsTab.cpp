/*
 * Lays out the settings as one column: a strip of category chips above the page. The selected
 * category lives in the ShellViewModel, not here: when the model reports a settings change,
 * refresh() reads the category and hands it to the chips through SettingsCategoryButton::select. A
 * chip whose selection changes resizes and repaints itself. The page is built from the same model.
 */
#include "VorixUI/Settings/CompactSettingsTab.h"

#include "Shell/ShellViewModel.h"

#include "VorixUI/Controls/VorixFlowLayout.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Settings/SettingsCategoryButton.h"
#include "VorixUI/Settings/SettingsContentView.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixTheme::ColorRole;
namespace Parts = SettingsViewParts;

namespace {

// One category as a capsule: symbol and title, filled with the accent when selected.
class SettingsCategoryChip : public SettingsCategoryButton
{
public:
    SettingsCategoryChip(MobileSettingsCatalog::Item item, ShellViewModel* model, QWidget* parent)
        : SettingsCategoryButton(std::move(item), model, parent)
    {
        setObjectName(QStringLiteral("settingsCategoryChip"));
        // Sets the size for the initial state, before a selection or title change does so.
        setFixedSize(sizeHint());
    }

    // Must agree with the offsets in paintEvent. A title 50 px wide gives 14 + 12 + 6 + 50 + 14 =
    // 96 px: margin, symbol, gap, title, margin.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(titleFont());
        return { 14 + 12 + 6 + metrics.horizontalAdvance(text()) + 14, 32 };
    }

protected:
    void selectionChanged() override
    {
        // The title's weight changes with the selection, and with it the chip's width.
        setFixedSize(sizeHint());
        // Needed even when the size stays the same, since the fill and text colours depend on the
        // selection too.
        update();
    }
    void titleChanged() override { selectionChanged(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // A radius of half the height, 16 px at 32, makes both ends half circles.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(
            capsule, VorixTheme::color(isSelected() ? ColorRole::accent : ColorRole::surfaceMuted));
        const QColor foreground
            = VorixTheme::color(isSelected() ? ColorRole::onAccent : ColorRole::textMuted);
        VorixSymbols::paint(
            &painter, QRectF(14, (height() - 12) / 2.0, 12, 12), item().icon, 12, foreground);
        painter.setFont(titleFont());
        painter.setPen(foreground);
        // Starts at 32, after the symbol and gap, and stops 14 px before the edge: a 96 px chip
        // leaves exactly the 50 px that sizeHint measured.
        painter.drawText(QRectF(14 + 12 + 6, 0, width() - 14 - 12 - 6, height()),
            Qt::AlignLeading | Qt::AlignVCenter, text());
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), height() / 2.0, isSelected());
    }

private:
    // Shared by measuring and painting, so the width fits the weight that is drawn.
    QFont titleFont() const
    {
        return VorixFont::system(13, isSelected() ? QFont::DemiBold : QFont::Normal);
    }
};

} // namespace

CompactSettingsTab::CompactSettingsTab(
    ShellViewModel* model, const SettingsPageControllers& controllers, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("compactSettingsTab"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, VorixTheme::color(ColorRole::bg));
    setPalette(background);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Parts::divider(this, ColorRole::border));

    // The chips wrap onto a second line rather than run past the window's edge.
    auto* chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("settingsChipStrip"));
    chips->setAutoFillBackground(true);
    chips->setPalette(background);
    auto* chipLayout = new VorixFlowLayout(8, 8, chips);
    chipLayout->setContentsMargins(16, 12, 16, 12);
    // No edition modules exist for this application, so the strip never offers their categories.
    for (const MobileSettingsCatalog::Item& item : MobileSettingsCatalog::visibleItems(false)) {
        auto* chip = new SettingsCategoryChip(item, model, chips);
        chipLayout->addWidget(chip);
        // Kept for refresh(), which passes the list to select(); the strip widget owns the chips.
        m_chips.append(chip);
    }
    layout->addWidget(chips);
    layout->addWidget(Parts::divider(this, ColorRole::border));

    m_page = SettingsContentView::forShell(model, controllers, this);
    // The stretch gives the page the height that the strip and dividers leave.
    layout->addWidget(m_page, 1);

    if (m_model)
        connect(m_model, &ShellViewModel::settingsStateChanged, this, &CompactSettingsTab::refresh);
    // Shows the current category without waiting for a first signal. It has to follow the loop
    // that fills m_chips. With no model it returns early and selects nothing.
    refresh();
}

void CompactSettingsTab::refresh()
{
    if (!m_model)
        return;
    SettingsCategoryButton::select(m_chips, m_model->settingsState().selectedCategory);
}
