/*
 * Draws the feedback form and the list of sent feedback from one model, and turns input into calls
 * on that model. Typing, picking a tab and clicking Send change the model; its changed() signal
 * leads to refresh(), which reads the whole state anew and updates the widgets. refresh() ends in
 * refreshHistory(), which leaves the history page alone unless its status or list differs from
 * what it last showed. Sends and loads run as detached coroutines of the model, so their outcome
 * also comes back through changed().
 */
#include "FeedbackCard.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelSnapshot.h"
#include "FeedbackHistoryRow.h"
#include "PanelButton.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"
#include "Support/AsyncKit.h"
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Controls/VorixVisibility.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using Tab = FeedbackCardModel::Tab;
using FormStatus = FeedbackCardModel::FormStatus;
using HistoryStatus = FeedbackCardModel::HistoryStatus;
using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

PanelButton::Style sendStyle()
{
    PanelButton::Style style;
    style.fontSize = 13;
    style.foreground = ColorRole::onAccent;
    style.fill = ColorRole::accent;
    style.horizontalPadding = 16;
    style.verticalPadding = 8;
    // The whole button, text included, is drawn faded while sending is not possible.
    style.disabledOpacity = 0.45;
    return style;
}

PanelButton::Style refreshStyle()
{
    PanelButton::Style style;
    style.fontSize = 11;
    style.foreground = ColorRole::accent;
    style.horizontalPadding = 2;
    style.verticalPadding = 2;
    return style;
}

} // namespace

FeedbackCard::FeedbackCard(
    FeedbackCardModel::Submit submit, FeedbackCardModel::LoadHistory loadHistory, QWidget* parent)
    : VorixCard(VorixL10n::text(Key::dashboardFeedbackTitle),
        VorixL10n::text(Key::dashboardFeedbackSubtitle), nullptr, ColorRole::bgElevated, parent)
    , m_model(new FeedbackCardModel(std::move(submit), std::move(loadHistory), this))
{
    setObjectName(QStringLiteral("feedbackCard"));
    contentLayout()->setSpacing(12);
    // The option values are the Tab enum as integers: the slot below casts them back, and
    // refresh() selects by the same numbers.
    m_tabs = new VorixSegmentedSelector(
        {
            { int(Tab::submit), VorixL10n::text(Key::dashboardFeedbackTabSubmit) },
            { int(Tab::history), VorixL10n::text(Key::dashboardFeedbackTabHistory) },
        },
        int(Tab::submit), VorixSegmentStyle::capsulePill, this);
    m_tabs->setObjectName(QStringLiteral("feedbackTabs"));
    // Picking the tab that is already active does nothing: selectTab() compares first, and then
    // neither emits changed() nor starts a load.
    connect(m_tabs, &VorixSegmentedSelector::optionSelected, this,
        [this](const QVariant& value) { m_model->selectTab(Tab(value.toInt())); });
    contentLayout()->addWidget(m_tabs, 0, Qt::AlignLeft);

    m_submitPage = new QWidget(this);
    auto* submitLayout = new QVBoxLayout(m_submitPage);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    submitLayout->setSpacing(10);

    // Visible only in the success state. The model keeps that state through the history reload and
    // then for its hold time, 1500 ms by default, before it moves to the history tab.
    m_success = new QWidget(m_submitPage);
    m_success->setObjectName(QStringLiteral("feedbackSuccess"));
    auto* successRow = new QHBoxLayout(m_success);
    successRow->setContentsMargins(0, 0, 0, 0);
    successRow->setSpacing(8);
    successRow->addWidget(new VorixSymbolView(
        QStringLiteral("checkmark.seal.fill"), 13, ColorRole::success, m_success));
    successRow->addWidget(H::label(VorixL10n::text(Key::dashboardFeedbackSuccess), 13,
        QFont::DemiBold, ColorRole::text, m_success));
    successRow->addStretch(1);
    submitLayout->addWidget(m_success);

    auto* frame = new RoundedFrame(VorixTheme::color(ColorRole::surface),
        VorixTheme::color(ColorRole::border), 8, m_submitPage);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(8, 6, 8, 6);
    // The count shows a limit, which only informs: the editor takes the whole text, and all of
    // it is sent.
    m_editor = new PlainTextField(frame);
    m_editor->setObjectName(QStringLiteral("feedbackEditor"));
    // The Tab key moves on to the next control instead of typing a tab character, so the form can
    // be left by keyboard.
    m_editor->setTabChangesFocus(true);
    m_editor->setFont(VorixFont::system(13));
    m_editor->setFrameShape(QFrame::NoFrame);
    // The viewport is not filled and the Base colour below is transparent, so the frame's surface
    // and rounded corners show through the editor.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(QString());
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, VorixTheme::color(ColorRole::text));
    palette.setColor(QPalette::PlaceholderText, VorixTheme::color(ColorRole::textSubtle));
    m_editor->setPalette(palette);
    m_editor->setMinimumHeight(110);
    m_editor->setPlaceholderText(VorixL10n::text(Key::dashboardFeedbackPlaceholder));
    m_editor->setAccessibleName(VorixL10n::text(Key::dashboardFeedbackTitle));
    m_editor->setAccessibleDescription(m_editor->placeholderText());
    frameLayout->addWidget(m_editor);
    frame->showFocusOf(m_editor);
    // After an edit the model holds the same text as the editor, so the refresh() that follows
    // finds nothing to write back and the cursor stays where it is.
    connect(m_editor, &QPlainTextEdit::textChanged, this,
        [this] { m_model->setContent(PlainTextField::textOf(m_editor)); });
    submitLayout->addWidget(frame);

    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(8);
    m_count = new VorixLabel(QString(), VorixFont::system(11), ColorRole::textMuted, m_submitPage);
    m_count->setObjectName(QStringLiteral("feedbackCount"));
    countRow->addWidget(m_count, 0, Qt::AlignTop);
    // The note beside the count takes the rest of the row and wraps there, right-aligned: a long
    // note (in any language) adds lines, never width, so the card keeps its margins and the Send
    // button below its size.
    m_formError = H::label(QString(), 11, QFont::Normal, ColorRole::warning, m_submitPage);
    m_formError->setObjectName(QStringLiteral("feedbackError"));
    m_formError->setWordWrap(true);
    m_formError->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_formError->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    countRow->addWidget(m_formError, 1);
    submitLayout->addLayout(countRow);

    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    m_send
        = new PanelButton(VorixL10n::text(Key::dashboardFeedbackSubmit), sendStyle(), m_submitPage);
    m_send->setObjectName(QStringLiteral("feedbackSend"));
    // The button is still enabled during a send, so a second click can get here. submit() tests
    // isSending() itself and returns without sending again.
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        FeedbackCardModel* model = m_model;
        Vorix::startDetached(
            model, [model] { return model->submit(); }, QStringLiteral("feedback"));
    });
    sendRow->addWidget(m_send);
    submitLayout->addLayout(sendRow);
    contentLayout()->addWidget(m_submitPage);

    m_historyPage = new QWidget(this);
    m_historyPage->setObjectName(QStringLiteral("feedbackHistory"));
    auto* historyLayout = new QVBoxLayout(m_historyPage);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->setSpacing(8);
    // Only the feedback in view gets rows; a row whose feedback stays the same is kept.
    VorixLazyColumn::Rows rows;
    // The index counts in m_listedHistory, not in the model's history, which may already be newer.
    // Both callbacks depend on that list matching the ids last given to setItems().
    rows.build = [this](qsizetype index, QWidget* parent) -> QWidget* {
        return new FeedbackHistoryRow(m_listedHistory.at(index), parent);
    };
    // The cast holds because build creates no other kind of row. The row is compared and not
    // refilled: it lays its item out in its constructor, so other content under the same id needs
    // another row.
    rows.update = [this](QWidget* row, qsizetype index) {
        return static_cast<FeedbackHistoryRow*>(row)->item() == m_listedHistory.at(index);
    };
    m_historyRows = new VorixLazyColumn(std::move(rows), m_historyPage);
    m_historyRows->setObjectName(QStringLiteral("feedbackHistoryRows"));
    m_historyRows->setSpacing(8);
    m_historyRows->hide();
    historyLayout->addWidget(m_historyRows);
    m_historyRest = new QVBoxLayout;
    m_historyRest->setSpacing(8);
    historyLayout->addLayout(m_historyRest);
    contentLayout()->addWidget(m_historyPage);

    connect(m_model, &FeedbackCardModel::changed, this, &FeedbackCard::refresh);
    // A new model has not emitted anything yet, so the first state is drawn by hand. This also
    // fills the count label and hides the page, banner and note that do not apply.
    refresh();
}

// Nothing is drawn here directly. The model emits changed() only when the flag flips, so handing
// in the same set again causes no redraw.
void FeedbackCard::setWritesOnTheirWay(const QSet<QString>& writing)
{
    m_model->setSentElsewhere(writing.contains(RightPanelWrite::submitFeedback()));
}

// loadHistoryIfNeeded() returns at once while a load runs or when a list has been loaded. An empty
// history does not count as loaded, so it is asked for again each time the card is shown on this
// tab.
void FeedbackCard::showEvent(QShowEvent* event)
{
    VorixCard::showEvent(event);
    // The history content appearing loads it when needed, as the tab change does.
    if (m_model->activeTab() == Tab::history) {
        FeedbackCardModel* model = m_model;
        Vorix::startDetached(
            model, [model] { return model->loadHistoryIfNeeded(); },
            QStringLiteral("feedback history"));
    }
}

void FeedbackCard::refresh()
{
    const Tab tab = m_model->activeTab();
    m_tabs->setSelection(int(tab));
    VorixVisibility::setVisible(m_submitPage, tab == Tab::submit);
    VorixVisibility::setVisible(m_historyPage, tab == Tab::history);

    const FormStatus status = m_model->formStatus();
    VorixVisibility::setVisible(m_success, status == FormStatus::success);
    // The texts differ when the model changed by itself, as when a successful send clears the
    // content. Writing only then matters because setPlainText() resets the cursor and the undo
    // history; the blocker keeps the write from returning to setContent() as if it had been typed.
    if (PlainTextField::textOf(m_editor) != m_model->content()) {
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(m_model->content());
    }
    // The count covers the text as typed, while submit() sends it trimmed: two spaces, "ab" and
    // two more spaces count as 6 characters, and 2 are sent.
    const qsizetype characters = FeedbackCardModel::characterCount(m_model->content());
    const QString count = QString::number(characters);
    const QString max = QString::number(FeedbackCardModel::maxCharacters);
    m_count->setText(
        VorixL10n::text(Key::dashboardFeedbackCharCount, { { u"count", count }, { u"max", max } }));
    // Typing does not change the form status, so a note stays in view while the text is corrected,
    // until a later submit() sets another status.
    if (status == FormStatus::errorTooShort)
        m_formError->setText(VorixL10n::text(Key::dashboardFeedbackErrorTooShort));
    else if (status == FormStatus::errorFailed)
        m_formError->setText(VorixL10n::text(Key::dashboardFeedbackErrorFailed));
    else
        m_formError->clear();
    VorixVisibility::setVisible(m_formError, !m_formError->text().isEmpty());
    m_send->setText(VorixL10n::text(
        m_model->isSending() ? Key::dashboardFeedbackSending : Key::dashboardFeedbackSubmit));
    // The two captions can differ in width, so the layout is told to ask for the button's size
    // again.
    m_send->updateGeometry();
    // Sending, the button stays live for the keyboard but busy; otherwise it is available when
    // the text may be sent.
    VorixBusyControl::setBusy(m_send, m_model->isSending());
    // isSubmitDisabled() is true during a send as well, so the isSending() half is what keeps the
    // button enabled then. A disabled button would lose the keyboard focus.
    m_send->setEnabled(m_model->isSending() || !m_model->isSubmitDisabled());
    refreshHistory();
}

// Runs at every model change, key presses included, so the comparison at the top has to come
// before any work on widgets.
void FeedbackCard::refreshHistory()
{
    const HistoryStatus status = m_model->historyStatus();
    // The shown status starts at -1, which no HistoryStatus value has, so the first call gets past
    // this test although both lists are still empty.
    if (int(status) == m_shownHistoryStatus && m_model->history() == m_shownHistory)
        return;
    m_shownHistoryStatus = int(status);
    m_shownHistory = m_model->history();
    H::clearLayout(m_historyRest);
    // A reload of a list already shown keeps the list where it is, its loading line below it;
    // once the reload ends, the feedback that stayed keeps its rows.
    const bool listed = status != HistoryStatus::error
        && (status == HistoryStatus::loading ? !m_listedHistory.isEmpty()
                                             : !m_shownHistory.isEmpty());
    // During a load the rows keep standing for the old list. After an error the model still has
    // its last good list, so the rows are kept though hidden, and show again as soon as the next
    // load starts.
    if (status != HistoryStatus::loading) {
        QStringList ids;
        ids.reserve(m_shownHistory.size());
        for (const FeedbackItem& item : std::as_const(m_shownHistory))
            ids.append(item.id);
        // Must be assigned before setItems(), since the column's callbacks look feedback up in
        // this list by index.
        m_listedHistory = m_shownHistory;
        m_historyRows->setItems(ids);
    }
    m_historyRows->setVisible(listed);
    auto addRefresh = [this](QHBoxLayout* row) {
        auto* refresh = new PanelButton(
            VorixL10n::text(Key::dashboardFeedbackRefresh), refreshStyle(), m_historyPage);
        refresh->setObjectName(QStringLiteral("feedbackRefresh"));
        connect(refresh, &QAbstractButton::clicked, this, [this] {
            FeedbackCardModel* model = m_model;
            // Forced, because loadHistory(false) would keep a list that is not empty. A load
            // already running still stops a second one.
            Vorix::startDetached(
                model, [model] { return model->loadHistory(true); },
                QStringLiteral("feedback history"));
        });
        row->addWidget(refresh);
    };
    if (status == HistoryStatus::loading) {
        m_historyRest->addWidget(H::loadingRow(Key::commonLoading, m_historyPage));
        return;
    }
    if (status == HistoryStatus::error) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* failed = H::label(VorixL10n::text(Key::dashboardFeedbackHistoryFailed), 12,
            QFont::Normal, ColorRole::warning, m_historyPage);
        failed->setObjectName(QStringLiteral("feedbackHistoryFailed"));
        row->addWidget(failed);
        row->addStretch(1);
        addRefresh(row);
        m_historyRest->addLayout(row);
        return;
    }
    // The idle state before a first load ends here too, as does a model without a load closure,
    // which reports an empty loaded list. This line has no refresh link; moving to the tab again
    // loads, since the history is empty.
    if (m_shownHistory.isEmpty()) {
        auto* empty = H::label(VorixL10n::text(Key::dashboardFeedbackHistoryEmpty), 12,
            QFont::Normal, ColorRole::textMuted, m_historyPage);
        empty->setWordWrap(true);
        empty->setObjectName(QStringLiteral("feedbackHistoryEmpty"));
        m_historyRest->addWidget(empty);
        return;
    }
    // Only a loaded list with entries gets this far, and the link stands right-aligned below its
    // rows.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    addRefresh(row);
    m_historyRest->addLayout(row);
}
