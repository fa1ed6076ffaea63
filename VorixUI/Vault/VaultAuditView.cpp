#include "VaultAuditView.h"

#include "Core/L10n/RelativeTimeFormatter.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Controls/VorixLabel.h"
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
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    m_rows->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(content);
    // The scroll area fills what it holds; the rows sit on the sheet's own surface.
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    bodyLayout()->addWidget(m_scroll, 1);

    m_close = addSecondaryButton(VorixL10n::text(Key::commonClose));
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    m_tick = new QTimer(this);
    m_tick->setInterval(30000);
    connect(m_tick, &QTimer::timeout, this, &VaultAuditView::refresh);
    if (m_controller) {
        connect(m_controller, &VaultManagementController::auditEntriesChanged, this,
            &VaultAuditView::refresh);
    }
    setTitle(VorixL10n::text(Key::vaultAuditTitle));
    // Only text inside: the list itself is the Tab stop that scrolls it, named as the sheet.
    m_scroll->setAccessibleName(title());
    refresh();
}

void VaultAuditView::refresh()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<VaultAuditEntry> entries
        = m_controller ? m_controller->auditEntries() : QList<VaultAuditEntry> {};
    m_empty->setText(VorixL10n::text(Key::vaultAuditEmpty));
    m_empty->setVisible(entries.isEmpty());
    m_scroll->setVisible(!entries.isEmpty());
    const QDateTime now = m_controller ? m_controller->now() : QDateTime::currentDateTimeUtc();
    const RelativeTimeFormatter time([now] { return now; });
    QWidget* content = m_scroll->widget();
    for (const VaultAuditEntry& entry : entries) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("auditRow"));
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(
            line(entry.action, VorixFont::system(13, QFont::Medium), ColorRole::text, row));
        if (entry.resourceID)
            layout->addWidget(
                line(*entry.resourceID, VorixFont::system(11), ColorRole::textMuted, row));
        if (entry.createdAt) {
            layout->addWidget(line(time.elapsedLabel(*entry.createdAt), VorixFont::system(11),
                ColorRole::textMuted, row));
        }
        m_rows->addWidget(row);
        row->show();
    }
}

void VaultAuditView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setTitle(VorixL10n::text(Key::vaultAuditTitle));
        m_scroll->setAccessibleName(title());
        m_close->setText(VorixL10n::text(Key::commonClose));
        refresh();
    }
    VorixSheet::changeEvent(event);
}

void VaultAuditView::showEvent(QShowEvent* event)
{
    m_tick->start();
    refresh();
    VorixSheet::showEvent(event);
}

void VaultAuditView::hideEvent(QHideEvent* event)
{
    m_tick->stop();
    VorixSheet::hideEvent(event);
}
