/*
 * Shows the preferred provider and model, the dispatch switch and the budget chips, and turns each
 * user action into one detached controller call. No control keeps a value of its own: the
 * controllers' signals lead to refresh(), which writes the published values, errors and busy
 * states back into the controls. A language change goes through updateTexts(), which ends in
 * refresh(). The budget part has its own button and grid classes, because the number of columns
 * depends on the width and on the translated labels. The widgets must exist before updateTexts()
 * first runs, so the constructor calls it last.
 */
#include "VorixUI/Settings/SettingsModelsSection.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/SettingsPresentation.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"

#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPickerBox.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Settings/SettingsRow.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include "Support/AsyncKit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace Parts = SettingsViewParts;

// One amount of the cost budget: a rounded chip, filled with the accent when it matches the
// stored cap.
class SettingsCostBudgetChip : public QAbstractButton
{
public:
    SettingsCostBudgetChip(double amount, QWidget* parent)
        : QAbstractButton(parent)
        , m_amount(amount)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The same height as the grid's chipHeight, which sets the geometry of each row.
        setFixedHeight(32);
        // Read as a toggle button, on while its amount is the stored cap.
        VorixAccessibleElement::installButton(this, QAccessible::Button);
        VorixBusyControl::setBusy(this, false);
        setCheckable(true);
    }

    double amount() const { return m_amount; }
    // Checked only by the stored cap: a click asks for the amount, the answer checks it.
    void setSelected(bool selected) { setChecked(selected); }

    // Wide enough for the label at full size, so a longer translation widens the grid's
    // columns instead of being cut.
    QSize sizeHint() const override
    {
        // Measured in the bold weight of a selected chip, so selecting one never needs more room.
        // 24 is the 12 pixels of padding on each side in paintEvent(), and 2 covers the outline: a
        // 50-pixel label asks for 76, of which the outline inset takes 1 and the padding 24,
        // leaving 51 for the text.
        const QFontMetrics metrics(VorixFont::system(12, QFont::DemiBold));
        return { metrics.horizontalAdvance(text()) + 24 + 2, 32 };
    }

protected:
    // QAbstractButton calls this on a click to toggle the checked state. Left empty, a click
    // changes nothing on screen until refresh() calls setSelected().
    void nextCheckState() override { }

    void paintEvent(QPaintEvent*) override
    {
        const bool selected = isChecked();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (VorixBusyControl::looksInert(this))
            painter.setOpacity(0.5);
        // Half a pixel inwards, so the 1-pixel outline covers whole pixels instead of blurring
        // across two.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(bounds, 6, 6);
        painter.fillPath(
            shape, VorixTheme::color(selected ? ColorRole::accent : ColorRole::surfaceMuted));
        painter.setPen(
            QPen(VorixTheme::color(selected ? ColorRole::accent : ColorRole::borderSubtle), 1));
        painter.drawPath(shape);

        QFont font = VorixFont::system(12, selected ? QFont::DemiBold : QFont::Medium);
        const QRectF textRect = bounds.adjusted(12, 0, -12, 0);
        // Shrinks to 85 % before eliding, so "Unlimited" fits a narrow cell.
        if (QFontMetricsF(font).horizontalAdvance(text()) > textRect.width())
            font.setPixelSize(qMax(1, qRound(font.pixelSize() * 0.85)));
        painter.setFont(font);
        painter.setPen(VorixTheme::color(selected ? ColorRole::onAccent : ColorRole::textMuted));
        // Elided with the font that is really drawn, after any shrinking, so a label is cut only
        // if the smaller size is still too wide.
        painter.drawText(textRect, Qt::AlignCenter,
            QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width()));
        // Painted last, so the fill and the outline do not cover the ring.
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, bounds, 6, selected);
    }

private:
    double m_amount;
};

// Lays the chips out in as many columns of at least 64 pixels (or the widest label) as fit, 6
// pixels apart.
class SettingsCostBudgetGrid : public QWidget
{
public:
    explicit SettingsCostBudgetGrid(QWidget* parent)
        : QWidget(parent)
    {
        // Without this flag a parent layout would not ask for heightForWidth(), and chips wrapped
        // into further rows would get no height.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Keeps the pointer only: the chip must already be a child of the grid, or its geometry would
    // refer to another parent. Nothing is placed until relayout() or a resize.
    void add(QWidget* chip) { m_chips.append(chip); }
    // Call after the chips' texts change.
    void relayout()
    {
        // Longer texts change the size hints, so the parent layout is told first. The chips are
        // then placed at once, because a resize event comes only if the grid's own size changes.
        updateGeometry();
        layoutChips();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int count = columns(width);
        // Rounds up, so a partly filled last row counts: 7 chips in 3 columns give (7 + 2) / 3 = 3
        // rows, which is 3 * 32 + 2 * 6 = 108 pixels. Without chips it gives 0 rows and height 0.
        const int rows = (int(m_chips.size()) + count - 1) / count;
        return rows * chipHeight + qMax(0, rows - 1) * spacing;
    }
    QSize sizeHint() const override
    {
        // The preferred width puts the chips in one row. Each chip counts with a gap and the last
        // gap is taken off: 5 chips of 64 pixels need 5 * 70 - 6 = 344.
        const int width = int(m_chips.size()) * (columnWidth() + spacing) - spacing;
        return { width, heightForWidth(width) };
    }
    QSize minimumSizeHint() const override
    {
        // The narrowest form is a single column, with the height that all chips need below each
        // other.
        return { columnWidth(), heightForWidth(columnWidth()) };
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutChips(); }

private:
    static constexpr int minimumColumn = 64;
    static constexpr int spacing = 6;
    static constexpr int chipHeight = 32;

    int columnWidth() const
    {
        // All columns share one width, so one long label widens every cell and can reduce the
        // number of columns.
        int widest = minimumColumn;
        for (const QWidget* chip : m_chips)
            widest = qMax(widest, chip->sizeHint().width());
        return widest;
    }
    // The last column has no gap after it, so one gap is added to the width before dividing: 340
    // pixels with 64-pixel columns give 346 / 70 = 4. The result is at least 1, which keeps the
    // divisions by the column count valid even when the grid is narrower than a chip.
    int columns(int width) const { return qMax(1, (width + spacing) / (columnWidth() + spacing)); }

    void layoutChips()
    {
        const int count = columns(width());
        // The width left over is shared out, so the columns fill the grid: 340 pixels in 4 columns
        // give (340 - 18) / 4 = 80.5 each.
        const qreal cell = (width() - spacing * (count - 1)) / qreal(count);
        for (int i = 0; i < m_chips.size(); ++i) {
            const int column = i % count;
            const int row = i / count;
            const int x = qRound(column * (cell + spacing));
            // Both edges are rounded from the exact position and the width is their difference, so
            // rounding errors do not add up along the row. With cells of 80.5, the first chip
            // spans 0 to 81 and the second 87 to 167.
            const int right = qRound(column * (cell + spacing) + cell);
            m_chips[i]->setGeometry(x, row * (chipHeight + spacing), right - x, chipHeight);
        }
    }

    QList<QWidget*> m_chips;
};

namespace {

QComboBox* picker(QWidget* parent, const QString& name)
{
    auto* combo = new VorixPickerBox(parent);
    combo->setObjectName(name);
    combo->setFont(VorixFont::system(13));
    combo->setMaximumWidth(260);
    // The entries are replaced whenever fill() runs, so the box follows its contents each time, up
    // to the maximum width.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// Rebuilds the list from scratch, with the label as the shown text and the id as the item data
// that choose() reads back.
void fill(QComboBox* combo, const QList<AvailableOption>& options, const QString& selected)
{
    // clear() and the first addItem() both move the current index, and listeners must not take
    // that for a choice.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const AvailableOption& option : options)
        combo->addItem(option.label, option.id);
    // An id that is not among the options gives -1, so the box shows no selection rather than a
    // wrong one.
    combo->setCurrentIndex(combo->findData(selected));
    combo->setEnabled(!options.isEmpty());
}

} // namespace

SettingsModelsSection::SettingsModelsSection(UserPreferencesController* preferences,
    AvailableOptionsController* options, SpendingCapController* spendingCap, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_options(options)
    , m_spendingCap(spendingCap)
{
    setObjectName(QStringLiteral("settingsModelsSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_providerRow = new SettingsRow(this);
    m_provider = picker(m_providerRow, QStringLiteral("providerPicker"));
    m_providerRow->addValue(m_provider, Qt::AlignLeading);
    layout->addWidget(m_providerRow);
    m_modelRow = new SettingsRow(this);
    m_model = picker(m_modelRow, QStringLiteral("modelPicker"));
    m_modelRow->addValue(m_model, Qt::AlignLeading);
    layout->addWidget(m_modelRow);
    m_preferencesError = Parts::errorLine(this, Qt::AlignHCenter);
    layout->addWidget(m_preferencesError);

    layout->addWidget(Parts::divider(this));
    m_routingHeading
        = Parts::label(QString(), VorixFont::system(13, QFont::DemiBold), ColorRole::text, this);
    layout->addWidget(m_routingHeading);

    m_dispatchRow = new SettingsRow(this);
    auto* dispatch = new QWidget(m_dispatchRow);
    auto* dispatchLayout = new QHBoxLayout(dispatch);
    dispatchLayout->setContentsMargins(0, 0, 0, 0);
    dispatchLayout->setSpacing(8);
    m_dispatch = new VorixSwitch(dispatch);
    m_dispatch->setObjectName(QStringLiteral("dispatchSwitch"));
    VorixBusyControl::setBusy(m_dispatch, false);
    m_dispatchHelper
        = Parts::label(QString(), VorixFont::system(11), ColorRole::textMuted, dispatch);
    m_dispatchHelper->setWordWrap(true);
    dispatchLayout->addWidget(m_dispatch, 0, Qt::AlignVCenter);
    dispatchLayout->addWidget(m_dispatchHelper, 1);
    m_dispatchRow->addValue(dispatch);
    layout->addWidget(m_dispatchRow);

    // Without the controller these pointers stay null and the chip list stays empty. updateTexts()
    // and refresh() therefore test before they touch the budget part.
    if (m_spendingCap) {
        m_budgetRow = new SettingsRow(this);
        m_budgetGrid = new SettingsCostBudgetGrid(m_budgetRow);
        auto* grid = m_budgetGrid;
        grid->setObjectName(QStringLiteral("costBudgetChips"));
        QList<double> amounts(std::begin(SettingsPresentation::costBudgetPresets),
            std::end(SettingsPresentation::costBudgetPresets));
        // Unlimited is an amount like the presets and is saved the same way. It comes last, so its
        // chip ends the grid.
        amounts.append(SettingsPresentation::unlimitedBudget);
        for (double amount : amounts) {
            auto* chip = new SettingsCostBudgetChip(amount, grid);
            chip->setObjectName(QStringLiteral("costBudgetChip"));
            grid->add(chip);
            m_chips.append(chip);
            // The controller is tested again at the time of the click, as it may be gone by then.
            // The chip is not changed here: capChanged or lastErrorChanged brings the answer
            // through refresh().
            connect(chip, &QAbstractButton::clicked, this, [this, amount] {
                if (m_spendingCap)
                    Vorix::startDetached(
                        m_spendingCap, [c = m_spendingCap, amount] { return c->save(amount); });
            });
        }
        m_budgetRow->addValue(grid);
        layout->addWidget(m_budgetRow);
        m_capError = Parts::errorLine(this, Qt::AlignHCenter);
        layout->addWidget(m_capError);
        connect(m_spendingCap, &SpendingCapController::capChanged, this,
            &SettingsModelsSection::refresh);
        connect(m_spendingCap, &SpendingCapController::lastErrorChanged, this,
            &SettingsModelsSection::refresh);
        connect(m_spendingCap, &SpendingCapController::editsOnTheirWayChanged, this,
            &SettingsModelsSection::refresh);
    }

    // activated reports only the user's picks, so filling the boxes in refresh() never starts a
    // write.
    connect(
        m_provider, &QComboBox::activated, this, [this](int index) { choose(m_provider, index); });
    connect(m_model, &QComboBox::activated, this, [this](int index) { choose(m_model, index); });
    // The argument is the position the click asks for. The closing refresh() puts the controller's
    // value back into the switch, so it does not run ahead of what is published.
    connect(m_dispatch, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_preferences) {
            const QString mode = on ? QStringLiteral("auto") : QStringLiteral("fixed");
            Vorix::startDetached(m_preferences,
                [c = m_preferences, mode] { return c->setDefaultDispatchMode(mode); });
        }
        refresh();
    });
    connect(m_preferences, &UserPreferencesController::preferencesChanged, this,
        &SettingsModelsSection::refresh);
    connect(m_preferences, &UserPreferencesController::lastErrorChanged, this,
        &SettingsModelsSection::refresh);
    connect(m_preferences, &UserPreferencesController::editsOnTheirWayChanged, this,
        &SettingsModelsSection::refresh);
    connect(m_options, &AvailableOptionsController::providersChanged, this,
        &SettingsModelsSection::refresh);
    connect(m_options, &AvailableOptionsController::modelsChanged, this,
        &SettingsModelsSection::refresh);
    // Sets the texts and, through refresh(), the first values, so it needs the widgets created
    // above.
    updateTexts();
}

// Serves both boxes: which one was passed decides the stored value to compare with and the setter
// to call.
void SettingsModelsSection::choose(QComboBox* combo, int index)
{
    if (!m_preferences || index < 0)
        return;
    const QString chosen = combo->itemData(index).toString();
    const UserPreferences& current = m_preferences->preferences();
    const bool isProvider = combo == m_provider;
    const auto& stored = isProvider ? current.preferredProvider : current.preferredModel;
    // activated also comes when the entry already shown is picked again, so the stored value is
    // compared first and no needless write starts.
    if (SettingsPresentation::choiceChangesPreference(stored, chosen)) {
        // The task takes copies of the id and the flag, because it can run on after this method
        // has returned.
        Vorix::startDetached(m_preferences, [c = m_preferences, chosen, isProvider] {
            return isProvider ? c->setPreferredProvider(chosen) : c->setPreferredModel(chosen);
        });
    }
    // The box has already moved to the picked entry. This puts it back to the published
    // preference, also when nothing was sent.
    refresh();
}

void SettingsModelsSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void SettingsModelsSection::updateTexts()
{
    m_providerRow->setLabel(VorixL10n::text(Key::settingsPreferredProvider));
    m_provider->setAccessibleName(m_providerRow->label());
    m_modelRow->setLabel(VorixL10n::text(Key::settingsPreferredModel));
    m_model->setAccessibleName(m_modelRow->label());
    m_routingHeading->setText(VorixL10n::text(Key::settingsModelRouting));
    m_dispatchRow->setLabel(VorixL10n::text(Key::settingsDispatchAutoMode));
    m_dispatch->setAccessibleName(m_dispatchRow->label());
    m_dispatchHelper->setText(VorixL10n::text(Key::settingsDispatchAutoModeHelper));
    if (m_budgetRow) {
        m_budgetRow->setLabel(VorixL10n::text(Key::settingsCostBudget));
        // Comparing doubles for equality is exact here: the unlimited chip got its amount from
        // this very constant, with no arithmetic between.
        for (SettingsCostBudgetChip* chip : std::as_const(m_chips))
            chip->setText(chip->amount() == SettingsPresentation::unlimitedBudget
                    ? VorixL10n::text(Key::settingsUnlimited)
                    : SettingsPresentation::costBudgetLabel(chip->amount()));
        // Only after all chips have their new texts, as the column width comes from the widest of
        // them.
        m_budgetGrid->relayout();
    }
    // The error lines and selections follow the texts, so a language switch renews the whole
    // section.
    refresh();
}

void SettingsModelsSection::refresh()
{
    // With either controller gone, the controls keep what they last showed, the budget chips
    // included.
    if (!m_preferences || !m_options)
        return;
    const UserPreferences& preferences = m_preferences->preferences();
    // The same option list fills the box and decides the selection, so the selected id is looked
    // up among the entries just added.
    fill(m_provider, m_options->providers(),
        SettingsPresentation::providerSelection(preferences, m_options->providers()));
    fill(m_model, m_options->models(),
        SettingsPresentation::modelSelection(preferences, m_options->models()));
    Parts::showError(m_preferencesError, m_preferences->lastError());
    {
        // The switch is set from the stored mode here, so its toggled signal must not report a
        // change by the user.
        const QSignalBlocker blocker(m_dispatch);
        m_dispatch->setChecked(SettingsPresentation::isDispatchAutomatic(preferences));
    }
    // A control whose write is on its way is busy until it ended.
    using Edit = SettingsRecordController::Edit;
    // Each control asks about its own edit, so a provider write on its way leaves the model box
    // and the switch usable.
    VorixBusyControl::setBusy(m_provider, m_preferences->isOnItsWay(Edit::preferredProvider));
    VorixBusyControl::setBusy(m_model, m_preferences->isOnItsWay(Edit::preferredModel));
    VorixBusyControl::setBusy(m_dispatch, m_preferences->isOnItsWay(Edit::dispatchMode));
    if (m_spendingCap) {
        for (SettingsCostBudgetChip* chip : std::as_const(m_chips)) {
            chip->setSelected(
                SettingsPresentation::isCostBudgetSelected(chip->amount(), m_spendingCap->cap()));
            // The chips all edit the one monthly limit, so they become busy together while any
            // amount is being saved.
            VorixBusyControl::setBusy(chip, m_spendingCap->isOnItsWay(Edit::monthlyLimit));
        }
        Parts::showError(m_capError, m_spendingCap->lastError());
    }
}
