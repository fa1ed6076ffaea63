#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"

#include "Core/RightPanel/RightPanelController.h"
#include "Support/AsyncKit.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryEditSheet.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QSet>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVariant>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {

// The window's property that keeps the text of a pin refused while no pin field was shown.
constexpr const char* refusedPinProperty = "vorixRefusedPin";

WorkingMemoryPanel::Actions controllerActions(RightPanelController* c)
{
    QPointer<RightPanelController> controller(c);
    // Each action starts the controller's task; the panel learns the outcome from the snapshot.
    const auto start = [controller](std::function<QCoro::Task<void>(RightPanelController*)> work) {
        if (controller)
            Vorix::startDetached(controller, [controller, work] { return work(controller); });
    };
    WorkingMemoryPanel::Actions actions;
    actions.onPin = [controller](const QString& text) -> WorkingMemoryPanel::Outcome {
        if (!controller)
            co_return std::nullopt;
        co_return co_await controller->pinWorkingMemory(text);
    };
    actions.onUnpin = [start](const QString& id) {
        start([id](RightPanelController* c) { return c->unpinWorkingMemory(id); });
    };
    actions.onDelete = [controller](const QString& id) -> WorkingMemoryPanel::Outcome {
        if (!controller)
            co_return std::nullopt;
        co_return co_await controller->deleteWorkingMemory(id);
    };
    actions.onUpdateContent
        = [controller](const QString& id, const QString& content) -> WorkingMemoryPanel::Outcome {
        if (!controller)
            co_return std::nullopt;
        co_return co_await controller->updateWorkingMemoryContent(id, content);
    };
    actions.onToggleScope = [start](const QString& id, const std::optional<QString>& session) {
        start([id, session](
                  RightPanelController* c) { return c->setWorkingMemoryScope(id, session); });
    };
    actions.onSetStatus = [start](const QString& id, const QString& status) {
        start([id, status](
                  RightPanelController* c) { return c->setWorkingMemoryStatus(id, status); });
    };
    return actions;
}

} // namespace

WorkingMemoryPanel::WorkingMemoryPanel(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    buildChrome();
    refresh();
}

WorkingMemoryPanel::WorkingMemoryPanel(RightPanelController* controller, QWidget* parent)
    : WorkingMemoryPanel(controllerActions(controller), parent)
{
    const auto follow = [this, controller] {
        setItems(controller->snapshot().workingMemory);
        setWritesOnTheirWay(controller->snapshot().writesOnTheirWay);
    };
    connect(controller, &RightPanelController::snapshotChanged, this, follow);
    follow();
}

void WorkingMemoryPanel::buildChrome()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    m_taskChip = new ModuleChipButton(QString(), {}, this);
    m_noteChip = new ModuleChipButton(QString(), {}, this);
    m_taskChip->makePageTab();
    m_noteChip->makePageTab();
    connect(m_taskChip, &QAbstractButton::clicked, this,
        [this] { setSelectedKind(WorkingMemoryKind::task); });
    connect(m_noteChip, &QAbstractButton::clicked, this,
        [this] { setSelectedKind(WorkingMemoryKind::note); });
    m_scopeButton = new ModuleChipButton(QString(), {}, this);
    connect(m_scopeButton, &QAbstractButton::clicked, this, [this] {
        setScopeFilter(m_filter == WorkingMemoryScopeFilter::all
                ? WorkingMemoryScopeFilter::currentAndGlobal
                : WorkingMemoryScopeFilter::all);
    });
    header->addWidget(m_taskChip);
    header->addWidget(m_noteChip);
    header->addStretch(1);
    header->addWidget(m_scopeButton);
    column->addLayout(header);

    m_pinRow = new QWidget(this);
    auto* pinLayout = new QHBoxLayout(m_pinRow);
    pinLayout->setContentsMargins(0, 0, 0, 0);
    pinLayout->setSpacing(8);
    m_pinField = new VorixSearchField(ModuleText::text("workingMemory.pinPlaceholder"), m_pinRow);
    m_pinField->setObjectName(pinFieldName());
    m_pinButton
        = new VorixSecondaryButton(ModuleText::text("workingMemory.pin"), std::nullopt, m_pinRow);
    pinLayout->addWidget(m_pinField, 1);
    pinLayout->addWidget(m_pinButton);
    connect(m_pinButton, &QAbstractButton::clicked, this, &WorkingMemoryPanel::pin);
    // Return in the field pins, as the button beside it does.
    connect(m_pinField->lineEdit(), &QLineEdit::returnPressed, this, &WorkingMemoryPanel::pin);
    m_pinRow->setVisible(bool(m_actions.onPin));
    column->addWidget(m_pinRow);

    m_empty = new VorixStateNotice(ModuleText::text("workingMemory.empty.title"), QString(),
        VorixStateNotice::Tone::neutral, this);
    column->addWidget(m_empty);

    m_taskList = makeList(WorkingMemoryKind::task);
    m_noteList = makeList(WorkingMemoryKind::note);
    column->addWidget(m_taskList);
    column->addWidget(m_noteList);
    column->addStretch(1);
}

void WorkingMemoryPanel::setItems(const QList<WorkingMemoryItemDisplay>& items)
{
    m_items = items;
    refresh();
    // An item missing from the list was deleted elsewhere: the open editor says so and keeps
    // what was typed.
    QSet<QString> present;
    for (const WorkingMemoryItemDisplay& item : items)
        present.insert(item.id);
    VorixSheet::followSubjects(this, QStringLiteral("workingMemory"), present);
}

void WorkingMemoryPanel::setActiveSessionId(const std::optional<QString>& sessionId)
{
    m_activeSessionId = sessionId;
    refresh();
}

void WorkingMemoryPanel::setOpenSessionAction(std::function<void(const QString&)> action)
{
    m_actions.onOpenSession = std::move(action);
    // Cards hold their actions: build them again with the new one.
    m_taskList->setItems({});
    m_noteList->setItems({});
    refresh();
}

void WorkingMemoryPanel::setSelectedKind(WorkingMemoryKind kind)
{
    m_kind = kind;
    refresh();
}

void WorkingMemoryPanel::setScopeFilter(WorkingMemoryScopeFilter filter)
{
    m_filter = filter;
    refresh();
}

ModuleChipButton* WorkingMemoryPanel::kindChip(WorkingMemoryKind kind) const
{
    return kind == WorkingMemoryKind::task ? m_taskChip : m_noteChip;
}

VorixLazyColumn* WorkingMemoryPanel::cardList() const
{
    return m_kind == WorkingMemoryKind::task ? m_taskList : m_noteList;
}

QList<WorkingMemoryCard*> WorkingMemoryPanel::cards() const
{
    QList<WorkingMemoryCard*> cards;
    for (QWidget* row : cardList()->builtRows())
        cards.append(static_cast<WorkingMemoryCard*>(row));
    return cards;
}

QString WorkingMemoryPanel::pinFieldName() { return QStringLiteral("workingMemoryPinField"); }

void WorkingMemoryPanel::pin()
{
    const auto text = WorkingMemoryListModel::pinText(m_pinField->text());
    if (!text || !m_actions.onPin || m_pinning
        || m_writing.contains(RightPanelWrite::pinWorkingMemory()))
        return;
    showPinning(true);
    const QString typed = m_pinField->text();
    QPointer<WorkingMemoryPanel> self(this);
    // The panel may be built anew while the pin is on its way (a language change, a switch to
    // another module and back); the new pin field does not take over the text, which is on its
    // way: the pin ends in the pin field that shows then. A refused text that finds no pin field
    // shown is kept by the window until one is shown again, so it is never lost; a text the
    // backend took is never given back.
    QPointer<QWidget> window = this->window();
    const auto action = m_actions.onPin;
    Vorix::startDetached(
        this->window(),
        [self, window, action, text = *text, typed]() -> QCoro::Task<void> {
            const std::optional<QString> failure = co_await action(text);
            if (self)
                self->showPinning(false);
            if (!window)
                co_return;
            // Only once the backend took it does the field empty, and only of this text; what
            // was typed since stays. A failure leaves the text to be pinned again, also in a
            // field built anew meanwhile.
            bool givenBack = false;
            for (VorixSearchField* field :
                window->findChildren<VorixSearchField*>(pinFieldName())) {
                if (!failure && field->text() == typed) {
                    field->setText(QString());
                } else if (failure && field->isVisibleTo(window)) {
                    if (field->text().isEmpty())
                        field->setText(typed);
                    givenBack = true;
                }
            }
            if (failure && !givenBack)
                window->setProperty(refusedPinProperty, typed);
        },
        QStringLiteral("pin working memory"));
}

void WorkingMemoryPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    takeRefusedPin();
}

void WorkingMemoryPanel::takeRefusedPin()
{
    QWidget* shownIn = window();
    const QString refused = shownIn->property(refusedPinProperty).toString();
    if (refused.isEmpty() || !m_pinRow->isVisibleTo(this) || !m_pinField->text().isEmpty())
        return;
    shownIn->setProperty(refusedPinProperty, QVariant());
    m_pinField->setText(refused);
}

void WorkingMemoryPanel::setWritesOnTheirWay(const QSet<QString>& writing)
{
    m_writing = writing;
    showPinning(m_pinning);
    for (VorixLazyColumn* list : { m_taskList, m_noteList }) {
        for (QWidget* card : list->builtRows())
            static_cast<WorkingMemoryCard*>(card)->setWritesOnTheirWay(writing);
    }
}

void WorkingMemoryPanel::showPinning(bool pinning)
{
    m_pinning = pinning;
    // The field keeps its text and focus but takes no typing nor Return while the pin is on its
    // way, also one another copy of the panel started; the button is busy.
    const bool busy = pinning || m_writing.contains(RightPanelWrite::pinWorkingMemory());
    m_pinField->lineEdit()->setReadOnly(busy);
    VorixBusyControl::setBusy(m_pinButton, busy);
}

void WorkingMemoryPanel::remove(const QString& id)
{
    if (!m_actions.onDelete)
        return;
    // The outcome comes back with the items: a card whose delete failed is put back.
    const auto action = m_actions.onDelete;
    Vorix::startDetached(
        this, [action, id]() -> QCoro::Task<void> { co_await action(id); },
        QStringLiteral("delete working memory"));
}

VorixLazyColumn* WorkingMemoryPanel::makeList(WorkingMemoryKind kind)
{
    const bool isTask = kind == WorkingMemoryKind::task;
    QList<WorkingMemoryItemDisplay>* items = isTask ? &m_taskItems : &m_noteItems;
    VorixLazyColumn::Rows rows;
    rows.build = [this, items](qsizetype index, QWidget* parent) -> QWidget* {
        return makeCard(items->at(index), parent);
    };
    rows.update = [this, items](QWidget* row, qsizetype index) {
        auto* card = static_cast<WorkingMemoryCard*>(row);
        const WorkingMemoryItemDisplay& item = items->at(index);
        // Its status action depends on the kind.
        if (card->item().resolvedKind() != item.resolvedKind())
            return false;
        card->setItem(item);
        card->setWritesOnTheirWay(m_writing);
        return true;
    };
    // An expanded card keeps its expansion while it is scrolled away.
    rows.holdsState = [](const QWidget* row) {
        return static_cast<const WorkingMemoryCard*>(row)->isExpanded();
    };
    auto* list = new VorixLazyColumn(std::move(rows), this);
    list->setObjectName(
        isTask ? QStringLiteral("workingMemoryTasks") : QStringLiteral("workingMemoryNotes"));
    // Notes stand two to a line, tasks one.
    list->setColumns(isTask ? 1 : 2);
    list->setSpacing(12);
    list->hide();
    return list;
}

WorkingMemoryCard* WorkingMemoryPanel::makeCard(
    const WorkingMemoryItemDisplay& item, QWidget* parent)
{
    const bool isTask = item.resolvedKind() == WorkingMemoryKind::task;
    WorkingMemoryCard::Actions actions;
    const QString id = item.id;
    actions.onTap = [this, id] {
        for (const auto& candidate : m_items) {
            if (candidate.id == id)
                openEditor(candidate);
        }
    };
    actions.onUnpin = m_actions.onUnpin;
    if (m_actions.onDelete)
        actions.onDelete = [this](const QString& itemId) { remove(itemId); };
    if (isTask)
        actions.onSetStatus = m_actions.onSetStatus;
    actions.onOpenSession = m_actions.onOpenSession;
    auto* card = new WorkingMemoryCard(item, std::move(actions), parent);
    card->setWritesOnTheirWay(m_writing);
    return card;
}

void WorkingMemoryPanel::refresh()
{
    using namespace WorkingMemoryListModel;
    const auto chipLook = [](bool selected) {
        ModuleChipButton::Look look;
        look.font = VorixFont::system(12, selected ? QFont::DemiBold : QFont::Normal);
        look.fill = selected ? std::optional(ColorRole::accent) : std::nullopt;
        look.foreground = selected ? ColorRole::onAccent : ColorRole::textMuted;
        return look;
    };
    // The chip labels: a word and a count, in the interface language like every other text.
    const qsizetype tasks = count(m_items, WorkingMemoryKind::task, m_filter, m_activeSessionId);
    const qsizetype notes = count(m_items, WorkingMemoryKind::note, m_filter, m_activeSessionId);
    m_taskChip->setText(
        ModuleText::text("workingMemory.tab.tasks", { { u"count", QString::number(tasks) } }));
    m_noteChip->setText(
        ModuleText::text("workingMemory.tab.notes", { { u"count", QString::number(notes) } }));
    m_taskChip->setLook(chipLook(m_kind == WorkingMemoryKind::task));
    m_noteChip->setLook(chipLook(m_kind == WorkingMemoryKind::note));
    m_taskChip->setSelected(m_kind == WorkingMemoryKind::task);
    m_noteChip->setSelected(m_kind == WorkingMemoryKind::note);

    const bool narrowed = m_filter == WorkingMemoryScopeFilter::currentAndGlobal;
    const auto scopeLook = scopeButtonLook(m_filter, m_activeSessionId.has_value());
    ModuleChipButton::Look look;
    look.foreground = narrowed ? ColorRole::accent : ColorRole::textSubtle;
    look.fill = ColorRole::accent;
    look.fillOpacity = narrowed ? 0.12 : 0.0;
    look.border = look.foreground;
    look.borderOpacity = narrowed ? 0.0 : 0.25;
    look.font = VorixFont::system(11, QFont::Medium);
    look.height = 24;
    look.horizontalPadding = 8;
    look.radius = 12;
    m_scopeButton->setLook(look);
    m_scopeButton->setSymbol(scopeLook.symbol);
    m_scopeButton->setText(scopeLook.label);
    // Named by what it shows; what it does on a press is its description.
    m_scopeButton->setToolTip(scopeLook.help);
    VorixAccessibleText::describe(m_scopeButton, scopeLook.help);

    const auto visible = visibleItems(m_items, m_kind, m_filter, m_activeSessionId);
    m_empty->setVisible(visible.isEmpty());
    m_empty->setDescription(
        ModuleText::text(narrowed && m_activeSessionId ? "workingMemory.empty.scopedHint"
                                                       : "workingMemory.empty.description"));

    // The cards are matched to the items by id: a card shown before stays as it is, with the
    // focus on its control, so a refresh every few seconds moves nothing under the user and
    // says nothing to assistive technology. Only the cards in view are built.
    m_taskItems = m_kind == WorkingMemoryKind::task
        ? visible
        : visibleItems(m_items, WorkingMemoryKind::task, m_filter, m_activeSessionId);
    m_noteItems = m_kind == WorkingMemoryKind::note
        ? visible
        : visibleItems(m_items, WorkingMemoryKind::note, m_filter, m_activeSessionId);
    for (VorixLazyColumn* list : { m_taskList, m_noteList }) {
        const QList<WorkingMemoryItemDisplay>& items
            = list == m_taskList ? m_taskItems : m_noteItems;
        QStringList ids;
        ids.reserve(items.size());
        for (const auto& item : items)
            ids.append(item.id);
        list->setItems(ids);
    }
    m_taskList->setVisible(m_kind == WorkingMemoryKind::task && !visible.isEmpty());
    m_noteList->setVisible(m_kind == WorkingMemoryKind::note && !visible.isEmpty());
}

void WorkingMemoryPanel::openEditor(const WorkingMemoryItemDisplay& item)
{
    if (m_sheet)
        m_sheet->close();
    const QString id = item.id;
    WorkingMemoryEditSheet::Actions actions;
    const auto close = [this] {
        if (m_sheet)
            m_sheet->close();
    };
    actions.onSave = [this, id, close](const QString& content) {
        if (!m_actions.onUpdateContent) {
            close();
            return;
        }
        // The sheet stays open with the text until the backend took it; a failure is shown in
        // it, and the text can be saved again.
        const QPointer<WorkingMemoryEditSheet> sheet(m_sheet);
        VorixSheet::closeOnceSaved(
            this, sheet.data(),
            [update = m_actions.onUpdateContent, id, content] { return update(id, content); },
            [sheet] { sheet->close(); }, QStringLiteral("update working memory"));
    };
    actions.onToggleScope = [this, id, close](const std::optional<QString>& session) {
        if (m_actions.onToggleScope)
            m_actions.onToggleScope(id, session);
        close();
    };
    actions.onDelete = [this, id, close] {
        remove(id);
        close();
    };
    actions.onCancel = close;
    m_sheet = new WorkingMemoryEditSheet(item, m_activeSessionId, std::move(actions), this);
    m_sheet->setSubject(QStringLiteral("workingMemory"), id);
    m_sheet->open();
}

WorkingMemoryEditSheet* WorkingMemoryPanel::editSheet() const { return m_sheet; }

void WorkingMemoryPanel::paintEvent(QPaintEvent*)
{
    // Its own ground: the panel's light texts stay readable outside the right panel's column.
    QPainter(this).fillRect(rect(), VorixTheme::color(ColorRole::panel));
}
