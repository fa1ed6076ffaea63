/*
 * Turns a list of attention items and a pending count into a scrolling sheet of grouped rows. The
 * constructor builds the fixed parts once; the parts that depend on the items come from rebuild(),
 * which runs for new inputs, for a change in what is being answered and for a text refresh.
 * rebuild() flattens the groups into m_lines, where an item is named by its index in m_shown, and
 * hands the lazy column one id per line. The column calls back into makeLine() and updateLine()
 * with line indexes, so m_lines and m_shown must change together, before the ids are set.
 */
#include "AttentionInboxSheet.h"

#include "AttentionLeftNotice.h"
#include "RefusedPartNotice.h"
#include "RightPanelViewHelpers.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionInboxModel.h"
#include "Core/RightPanel/AttentionReplies.h"
#include "VorixUI/Controls/TypedText.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

// The space between the lines of the list (a group's header and its rows), and above a group's
// header besides it.
constexpr int lineSpacing = 8;
// Added to the header's own top margin of 4, so a later group gets 4 + 12 = 16, and with the
// list's spacing of 8 its label starts 24 below the row before it.
constexpr int groupGap = 12;
// The language a row was built in, as the sheet counts its changes.
constexpr const char* generationProperty = "attentionInboxGeneration";

// A group's header: its source's label and how many of its items the list shows.
class InboxGroupHeader : public QWidget
{
public:
    // Both labels start empty; showGroup() fills them, for a new header and again when the column
    // reuses it.
    explicit InboxGroupHeader(QWidget* parent)
        : QWidget(parent)
    {
        auto* header = new QHBoxLayout(this);
        header->setSpacing(6);
        QFont labelFont = VorixFont::system(11, QFont::Bold);
        labelFont.setCapitalization(QFont::AllUppercase);
        labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        m_label = new VorixLabel(QString(), labelFont, ColorRole::textMuted, this);
        m_label->setObjectName(QStringLiteral("attentionInboxGroup"));
        header->addWidget(m_label);
        m_count = H::label(QString(), 11, QFont::DemiBold, ColorRole::textSubtle, this);
        m_count->setObjectName(QStringLiteral("attentionInboxGroupCount"));
        header->addWidget(m_count);
        header->addStretch(1);
    }

    // Sets everything that can differ between two groups, the margin included, because a kept
    // header can become the first group or stop being it when groups come and go.
    void showGroup(const QString& label, qsizetype count, bool firstGroup)
    {
        m_label->setText(label);
        m_count->setText(QString::number(count));
        layout()->setContentsMargins(0, firstGroup ? 4 : 4 + groupGap, 0, 0);
    }

private:
    VorixLabel* m_label = nullptr;
    VorixLabel* m_count = nullptr;
};

} // namespace

// Without replies there is no shared draft: rebuild() shows m_items as they are, and a leaving
// row's text is read from the row itself.
AttentionInboxSheet::AttentionInboxSheet(const QList<AttentionItemDisplay>& items,
    qint64 pendingCount, AttentionActionCallback onAction, QWidget* parent)
    : AttentionInboxSheet(items, pendingCount, std::move(onAction), nullptr, parent)
{
}

AttentionInboxSheet::AttentionInboxSheet(const QList<AttentionItemDisplay>& items,
    qint64 pendingCount, AttentionActionCallback onAction, AttentionReplies* replies,
    QWidget* parent)
    : VorixSheet(VorixL10n::text(Key::attentionInboxTitle), parent)
    , m_items(items)
    , m_pendingCount(pendingCount)
    , m_onAction(std::move(onAction))
    , m_replies(replies)
{
    setObjectName(QStringLiteral("attentionInboxSheet"));
    setMinimumSize(460, 540);
    resize(540, 660);

    QVBoxLayout* outer = H::sheetScrollPage(bodyLayout(), QStringLiteral("attentionInboxScroll"));
    QWidget* page = outer->parentWidget();

    auto* summary = new QWidget(page);
    summary->setObjectName(QStringLiteral("attentionInboxSummary"));
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(12);
    summaryRow->addWidget(
        new VorixSymbolView(QStringLiteral("tray.full"), 22, ColorRole::warning, summary));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_summary = H::label(QString(), 16, QFont::DemiBold, ColorRole::text, summary);
    m_summary->setObjectName(QStringLiteral("attentionInboxPending"));
    texts->addWidget(m_summary);
    auto* helper = H::label(VorixL10n::text(Key::attentionInboxSummaryHelper), 12, QFont::Normal,
        ColorRole::textMuted, summary);
    helper->setWordWrap(true);
    texts->addWidget(helper);
    summaryRow->addLayout(texts, 1);
    outer->addWidget(summary);
    m_refusal = new RefusedPartNotice({ RightPanelOptionalPart::attention }, page);
    outer->addWidget(m_refusal);
    // Where the keyboard rests when the row that holds it leaves: the list, which acts on no key.
    VorixKeyboardPlace::mark(page->parentWidget()->parentWidget(), title());
    // Sits above the list, outside its lines, so it survives the row it speaks about.
    m_leftNotice = new AttentionLeftNotice(page);
    outer->addWidget(m_leftNotice);

    VorixLazyColumn::Rows lines;
    // The column can call these long after rebuild() has returned, for instance while scrolling,
    // so they read the members by index and capture nothing of a single rebuild.
    lines.build = [this](qsizetype index, QWidget* parent) { return makeLine(index, parent); };
    lines.update = [this](QWidget* line, qsizetype index) { return updateLine(line, index); };
    // Ticked options live in their row only: it stays built while scrolled away.
    lines.holdsState = [](const QWidget* line) {
        const auto* row = qobject_cast<const AttentionRow*>(line);
        return row && row->holdsWhatTheUserDid();
    };
    m_list = new VorixLazyColumn(std::move(lines), page);
    m_list->setObjectName(QStringLiteral("attentionInboxRows"));
    m_list->setSpacing(lineSpacing);
    outer->addWidget(m_list);
    // The queued note, when there is one.
    m_footer = new QVBoxLayout;
    m_footer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_footer);
    // Takes the spare height, so a short list stays at the top of the page.
    outer->addStretch(1);

    auto* close = addSecondaryButton(VorixL10n::text(Key::commonClose));
    close->setObjectName(QStringLiteral("attentionInboxClose"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    // Queued, so the rebuild runs from the event loop and not inside the signal: the change may
    // come from a row that the rebuild would remove or alter while its own code is still running.
    if (m_replies)
        connect(
            m_replies, &AttentionReplies::answeringChanged, this, [this] { rebuild(); },
            Qt::QueuedConnection);
    rebuild();
    // The first run of this function only sets the texts, since rebuild() has just filled the
    // list; each later run also builds the rows anew. The flag lives in the lambda itself, which
    // is why it is mutable.
    keepTexts([this, helper, close, page, built = false]() mutable {
        setTitle(VorixL10n::text(Key::attentionInboxTitle));
        // The keyboard place was given the title as it read at construction, so its spoken name
        // has to be renewed with it.
        page->parentWidget()->parentWidget()->setAccessibleName(title());
        helper->setText(VorixL10n::text(Key::attentionInboxSummaryHelper));
        close->setText(VorixL10n::text(Key::commonClose));
        if (built)
            rebuild(true);
        built = true;
    });
}

void AttentionInboxSheet::setInputs(
    const QList<AttentionItemDisplay>& items, qint64 pendingCount, AttentionActionCallback onAction)
{
    // Stored before the comparison, because callbacks can't be compared: equal items and count
    // skip the rebuild but must not drop the new callback.
    m_onAction = std::move(onAction);
    if (items == m_items && pendingCount == m_pendingCount)
        return;
    m_items = items;
    m_pendingCount = pendingCount;
    rebuild();
}

void AttentionInboxSheet::setRefusedForSize(const QList<RightPanelRefusedPart>& refused)
{
    // Only the count is hidden below; the helper text next to it stays.
    m_refusal->follow(refused);
    // No items because none ever loaded is no claim that none are pending.
    m_summary->setVisible(
        !RightPanelRefusals::neverLoaded(refused, RightPanelOptionalPart::attention));
}

// Group headers fail the cast and are left out. An item whose row is not built is missing too, so
// this is no substitute for items().
QList<AttentionRow*> AttentionInboxSheet::rows() const
{
    QList<AttentionRow*> rows;
    for (QWidget* line : m_list->builtRows()) {
        if (auto* row = qobject_cast<AttentionRow*>(line))
            rows.append(row);
    }
    return rows;
}

void AttentionInboxSheet::rebuild(bool freshRows)
{
    // What was typed has to be taken while the old rows still exist; it is put back once
    // setItems() has replaced them.
    const TypedText typed = freshRows ? TypedText::take(this) : TypedText();
    // Raised before the ids are set, so that updateLine() rejects each row carrying the older
    // number.
    if (freshRows)
        ++m_generation;
    m_summary->setText(VorixL10n::text(
        Key::attentionInboxSummaryPending, { { u"count", QString::number(m_pendingCount) } }));

    // A row lives as long as its item stays in the list: it moves to the item's new place and
    // shows the item's newer state itself, keeping what is typed in it and the focus. The row
    // that holds the keyboard also stays while its item's answer is on its way.
    QWidget* page = m_summary->parentWidget()->parentWidget();
    // Two parents above the page is the scrolling widget that the constructor marked as the
    // keyboard's place.
    QWidget* place = page->parentWidget()->parentWidget();
    m_leftNotice->settle(place);
    AttentionRow* focused = nullptr;
    for (AttentionRow* row : rows()) {
        if (VorixKeyboardPlace::holdsKeyboard(row))
            focused = row;
    }
    // Empty when no row holds the keyboard; the notice below therefore also checks the row
    // pointer.
    const QString focusedFeedId = focused ? focused->item().feedId : QString();
    // m_shown still holds the items of the previous rebuild here. It has to be passed in before it
    // is overwritten below, since an item kept during its answer may be gone from m_items.
    const QList<AttentionItemDisplay> items = m_replies
        ? m_replies->shownWhileAnswering(m_items, m_shown, focusedFeedId)
        : m_items;

    // The lines name their items by index: the list costs no copy of its items.
    m_shown = items;
    m_lines.clear();
    // One header is reserved for; further groups just let the list grow.
    m_lines.reserve(items.size() + 1);
    QStringList ids;
    ids.reserve(items.size() + 1);
    bool focusedStays = false;
    // With items 0 and 2 in one group and item 1 in another, the lines become header (count 2,
    // first), item 0, item 2, header (count 1), item 1: five lines and five ids in the same order.
    for (const AttentionInboxModel::IndexGroup& group : AttentionInboxModel::indexGroups(items)) {
        Line header;
        header.label = group.label;
        header.count = group.items.size();
        // Read before the header is appended, so it is true for the first header only.
        header.firstGroup = m_lines.isEmpty();
        m_lines.append(header);
        // The prefixes keep a group's kind and an item's feed id from ever being the same id, and
        // an id free of the line's position lets a line be recognised after it moved.
        ids.append(QStringLiteral("group:") + group.kind);
        for (const qsizetype index : group.items) {
            Line line;
            line.item = index;
            m_lines.append(line);
            ids.append(QStringLiteral("item:") + items[index].feedId);
            focusedStays = focusedStays || items[index].feedId == focusedFeedId;
        }
    }
    // The row that holds the keyboard and goes leaves it on the list, which says why.
    if (focused && !focusedStays && !freshRows) {
        // Runs before setItems(), while the leaving row still exists and its item and text can be
        // read.
        if (m_replies)
            m_leftNotice->tellLeft(focused, focused->item(), m_replies);
        else
            m_leftNotice->tell(focused, focused->item(), focused->inlineReply());
    }
    // From here on the column may call makeLine() and updateLine(), so m_lines and m_shown must be
    // complete.
    m_list->setItems(ids);
    if (freshRows)
        typed.restoreInto(this);

    // The note is made anew each time, which also gives it the current language and removes it
    // once nothing is queued.
    H::clearLayout(m_footer);
    // Measured against the loaded m_items, not m_shown, so a row kept only during its answer does
    // not change the number.
    const qint64 queued = AttentionInboxModel::queuedCount(m_pendingCount, m_items.size());
    if (queued > 0) {
        auto* footer = new QWidget(page);
        footer->setObjectName(QStringLiteral("attentionInboxQueued"));
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 8, 0, 0);
        row->setSpacing(8);
        row->addWidget(
            new VorixSymbolView(QStringLiteral("tray.full"), 11, ColorRole::textMuted, footer), 0,
            Qt::AlignTop);
        auto* text = H::label(VorixL10n::text(Key::attentionInboxMorePending,
                                  { { u"count", QString::number(queued) } }),
            12, QFont::Normal, ColorRole::textMuted, footer);
        text->setObjectName(QStringLiteral("attentionInboxQueuedText"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        m_footer->addWidget(footer);
    }
}

QWidget* AttentionInboxSheet::makeLine(qsizetype index, QWidget* parent)
{
    const Line& line = m_lines[index];
    // A negative index, the default of Line, marks a group's header.
    if (line.item < 0) {
        auto* header = new InboxGroupHeader(parent);
        header->showGroup(line.label, line.count, line.firstGroup);
        return header;
    }
    auto* row = new AttentionRow(m_shown[line.item], m_onAction, m_replies, parent);
    // updateLine() compares this stamp to tell whether the row was built since the last language
    // change.
    row->setProperty(generationProperty, m_generation);
    return row;
}

// Returns false when the widget can't show this line: it is of the other kind, or a row from an
// older generation.
bool AttentionInboxSheet::updateLine(QWidget* widget, qsizetype index)
{
    const Line& line = m_lines[index];
    if (line.item < 0) {
        // InboxGroupHeader has no Q_OBJECT, so qobject_cast can't be used for it. It needs no
        // generation check either, as showGroup() sets all its texts again.
        auto* header = dynamic_cast<InboxGroupHeader*>(widget);
        if (header)
            header->showGroup(line.label, line.count, line.firstGroup);
        return header != nullptr;
    }
    auto* row = qobject_cast<AttentionRow*>(widget);
    if (!row || row->property(generationProperty).toInt() != m_generation)
        return false;
    // A kept row would otherwise go on calling the callback it was built with, after setInputs()
    // brought another.
    row->setOnAction(m_onAction);
    row->setItem(m_shown[line.item]);
    return true;
}
