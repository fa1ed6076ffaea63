/*
 * Shows the controller's audit entries as a scrolling list, or a line of text when there are none.
 * Everything meets in refresh: the constructor, the controller's change signal, a language change,
 * showing the sheet and a half-minute timer all call it. It copies the entries and takes one
 * reading of the clock, then hands the entry ids to the lazy column. The column calls back by
 * index for the rows it needs, so the entries and the clock reading must be in place before the
 * ids are.
 */
#include "VaultAuditView.h"

#include "Core/L10n/RelativeTimeFormatter.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

VorixLabel* line(const QString& text, const QFont& font, ColorRole role, QWidget* parent)
{
    auto* label = new VorixLabel(text, font, role, parent);
    // Plain text shows any markup in an entry as it was written. Eliding in the middle keeps both
    // the start and the end of a long identifier readable.
    label->setTextFormat(Qt::PlainText);
    label->setElideMode(Qt::ElideMiddle);
    return label;
}

} // namespace

VaultAuditView::VaultAuditView(
    VaultManagementController* controller, std::function<void()> onDismiss, QWidget* parent)
    : VorixSheet(QString(), parent)
    , m_controller(controller)
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("vaultAuditView"));
    setMinimumSize(420, 380);
    m_empty = line(QString(), VorixFont::system(12), ColorRole::textMuted, this);
    m_empty->setObjectName(QStringLiteral("auditEmpty"));
    m_empty->setContentsMargins(0, 24, 0, 24);
    addRow(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("auditList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setAlignment(Qt::AlignTop);
    // Only the entries in view get rows; a row whose texts stay is kept as it is.
    VorixLazyColumn::Rows rows;
    rows.build = [this](qsizetype index, QWidget* parent) { return makeRow(index, parent); };
    // makeRow leaves the texts in the "shows" property, so the comparison need not look into the
    // row's labels. False, for instance once an elapsed time reads differently, has the row
    // rebuilt.
    rows.update = [this](QWidget* row, qsizetype index) {
        return row->property("shows").toStringList() == rowTexts(index);
    };
    m_rows = new VorixLazyColumn(std::move(rows), content);
    m_rows->setObjectName(QStringLiteral("auditRows"));
    m_rows->setSpacing(10);
    contentLayout->addWidget(m_rows);
    m_scroll->setWidget(content);
    // The scroll area fills what it holds; the rows sit on the sheet's own surface.
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    bodyLayout()->addWidget(m_scroll, 1);

    m_close = addSecondaryButton(VorixL10n::text(Key::commonClose));
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a sheet made without a callback ignores
        // the click.
        if (m_onDismiss)
            m_onDismiss();
    });
    m_tick = new QTimer(this);
    // Only the interval is set here; showEvent starts the timer and hideEvent stops it.
    m_tick->setInterval(30000);
    connect(m_tick, &QTimer::timeout, this, &VaultAuditView::refresh);
    if (m_controller) {
        connect(m_controller, &VaultManagementController::auditEntriesChanged, this,
            &VaultAuditView::refresh);
    }
    setTitle(VorixL10n::text(Key::vaultAuditTitle));
    // Only text inside: the list itself is the Tab stop that scrolls it, named as the sheet.
    m_scroll->setAccessibleName(title());
    // Comes last because refresh writes to the empty line, the scroll area and the column created
    // above.
    refresh();
}

void VaultAuditView::refresh()
{
    // The guarded pointer turns null when the controller is destroyed; the sheet then shows its
    // empty text and takes the system clock.
    m_entries = m_controller ? m_controller->auditEntries() : QList<VaultAuditEntry> {};
    m_now = m_controller ? m_controller->now() : QDateTime::currentDateTimeUtc();
    m_empty->setText(VorixL10n::text(Key::vaultAuditEmpty));
    m_empty->setVisible(m_entries.isEmpty());
    m_scroll->setVisible(!m_entries.isEmpty());
    QStringList ids;
    ids.reserve(m_entries.size());
    for (const VaultAuditEntry& entry : std::as_const(m_entries))
        ids.append(entry.id);
    m_rows->setItems(ids);
}

// The action is always the first text, which makeRow relies on; the resource and the time follow
// only when the entry has them. The index must be valid in m_entries.
QStringList VaultAuditView::rowTexts(qsizetype index) const
{
    const VaultAuditEntry& entry = m_entries.at(index);
    QStringList texts { entry.action };
    if (entry.resourceID)
        texts.append(*entry.resourceID);
    if (entry.createdAt) {
        // The formatter asks a clock for the time, so it gets one that stands still at the last
        // refresh. A row built later by scrolling then measures from the same moment as its
        // neighbours.
        const QDateTime now = m_now;
        texts.append(RelativeTimeFormatter([now] { return now; }).elapsedLabel(*entry.createdAt));
    }
    return texts;
}

QWidget* VaultAuditView::makeRow(qsizetype index, QWidget* parent) const
{
    const QStringList texts = rowTexts(index);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("auditRow"));
    // The update callback compares this with fresh texts, so it must hold exactly what the labels
    // show.
    row->setProperty("shows", texts);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The action, then the resource and the time, as far as the entry names them.
    layout->addWidget(
        line(texts.first(), VorixFont::system(13, QFont::Medium), ColorRole::text, row));
    for (qsizetype i = 1; i < texts.size(); ++i)
        layout->addWidget(line(texts.at(i), VorixFont::system(11), ColorRole::textMuted, row));
    return row;
}

void VaultAuditView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setTitle(VorixL10n::text(Key::vaultAuditTitle));
        // Reads title(), so it has to follow setTitle or the list would keep its name in the old
        // language.
        m_scroll->setAccessibleName(title());
        m_close->setText(VorixL10n::text(Key::commonClose));
        refresh();
    }
    VorixSheet::changeEvent(event);
}

void VaultAuditView::showEvent(QShowEvent* event)
{
    m_tick->start();
    // No tick arrives while the sheet is hidden, so the times may be stale by now and are renewed
    // at once.
    refresh();
    VorixSheet::showEvent(event);
}

void VaultAuditView::hideEvent(QHideEvent* event)
{
    m_tick->stop();
    VorixSheet::hideEvent(event);
}
