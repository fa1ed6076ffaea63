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
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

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
    m_leftNotice = new AttentionLeftNotice(page);
    outer->addWidget(m_leftNotice);

    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(16);
    outer->addLayout(m_content);
    outer->addStretch(1);

    auto* close = addSecondaryButton(VorixL10n::text(Key::commonClose));
    close->setObjectName(QStringLiteral("attentionInboxClose"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    if (m_replies)
        connect(
            m_replies, &AttentionReplies::answeringChanged, this, [this] { rebuild(); },
            Qt::QueuedConnection);
    rebuild();
    keepTexts([this, helper, close, page, built = false]() mutable {
        setTitle(VorixL10n::text(Key::attentionInboxTitle));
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
    m_onAction = std::move(onAction);
    if (items == m_items && pendingCount == m_pendingCount)
        return;
    m_items = items;
    m_pendingCount = pendingCount;
    rebuild();
}

void AttentionInboxSheet::setRefusedForSize(const QList<RightPanelRefusedPart>& refused)
{
    m_refusal->follow(refused);
    // No items because none ever loaded is no claim that none are pending.
    m_summary->setVisible(
        !RightPanelRefusals::neverLoaded(refused, RightPanelOptionalPart::attention));
}

QList<AttentionRow*> AttentionInboxSheet::rows() const { return m_rows; }

void AttentionInboxSheet::rebuild(bool freshRows)
{
    const TypedText typed = freshRows ? TypedText::take(this) : TypedText();
    m_summary->setText(VorixL10n::text(
        Key::attentionInboxSummaryPending, { { u"count", QString::number(m_pendingCount) } }));

    // A row lives as long as its item stays in the list: it moves to the item's new place and
    // shows the item's newer state itself, keeping what is typed in it and the focus. The row
    // that holds the keyboard also stays while its item's answer is on its way.
    QWidget* page = m_summary->parentWidget()->parentWidget();
    QWidget* place = page->parentWidget()->parentWidget();
    m_leftNotice->settle(place);
    QList<AttentionItemDisplay> shownBefore;
    QString focusedFeedId;
    for (AttentionRow* row : std::as_const(m_rows)) {
        shownBefore.append(row->item());
        if (VorixKeyboardPlace::holdsKeyboard(row))
            focusedFeedId = row->item().feedId;
    }
    const QList<AttentionItemDisplay> items
        = m_replies ? m_replies->shownWhileAnswering(m_items, shownBefore, focusedFeedId) : m_items;
    QHash<QString, QList<AttentionRow*>> reusable;
    for (AttentionRow* row : std::as_const(m_rows)) {
        for (QVBoxLayout* layout : std::as_const(m_groupLayouts))
            layout->removeWidget(row);
        reusable[row->item().feedId].append(row);
    }
    m_groupLayouts.clear();
    m_rows.clear();
    H::clearLayout(m_content);

    const auto takeRow = [&](const AttentionItemDisplay& item) -> AttentionRow* {
        QList<AttentionRow*>& candidates = reusable[item.feedId];
        if (freshRows || candidates.isEmpty())
            return new AttentionRow(item, m_onAction, m_replies, page);
        AttentionRow* row = candidates.takeFirst();
        row->setOnAction(m_onAction);
        row->setItem(item);
        return row;
    };

    for (const AttentionInboxModel::Group& group : AttentionInboxModel::groups(items)) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 4, 0, 0);
        header->setSpacing(6);
        QFont labelFont = VorixFont::system(11, QFont::Bold);
        labelFont.setCapitalization(QFont::AllUppercase);
        labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        auto* label = new VorixLabel(group.label, labelFont, ColorRole::textMuted, page);
        label->setObjectName(QStringLiteral("attentionInboxGroup"));
        header->addWidget(label);
        auto* count = H::label(
            QString::number(group.items.size()), 11, QFont::DemiBold, ColorRole::textSubtle, page);
        count->setObjectName(QStringLiteral("attentionInboxGroupCount"));
        header->addWidget(count);
        header->addStretch(1);
        section->addLayout(header);
        for (const AttentionItemDisplay& item : group.items) {
            AttentionRow* row = takeRow(item);
            row->setOnAction(m_onAction);
            section->addWidget(row);
            row->show();
            m_rows.append(row);
        }
        m_content->addLayout(section);
        m_groupLayouts.append(section);
    }

    // Rows that go leave the sheet at once, so only the shown rows take the typed text back. The
    // one that holds the keyboard leaves it on the list, which says why.
    for (const QList<AttentionRow*>& left : std::as_const(reusable)) {
        for (AttentionRow* row : left) {
            if (!freshRows && VorixKeyboardPlace::holdsKeyboard(row)) {
                if (m_replies)
                    m_leftNotice->tellLeft(row, row->item(), m_replies);
                else
                    m_leftNotice->tell(row, row->item(), row->inlineReply());
            }
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
    }
    if (freshRows)
        typed.restoreInto(this);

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
        m_content->addWidget(footer);
    }
}
