#include "ToolProvidersPane.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "MCPServerEditSheet.h"
#include "MCPServersJSONSheet.h"
#include "ToolProvidersServerRow.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/MCP/ToolProvidersController.h"

#include "Support/AsyncKit.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixRoundedFill.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

constexpr int panePadding = 20;
constexpr int paneSpacing = 12;
constexpr int rowSpacing = 10;

// The error banner: the controller's last error on a faint red, with a warning symbol.
class ErrorBanner : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        VorixRoundedFill::paint(this, 6, VorixTheme::color(ColorRole::danger, 0.12));
    }
};

QIcon symbolIcon(const QString& name, QWidget* widget)
{
    return QIcon(VorixSymbols::pixmap(name, 16, VorixTheme::color(ColorRole::text),
        VorixSymbols::Weight::regular, widget->devicePixelRatioF()));
}

} // namespace

ToolProvidersPane::ToolProvidersPane(ToolProvidersController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("toolProvidersPane"));
    build();
    updateTexts();
    refresh();
    if (m_controller) {
        connect(m_controller, &ToolProvidersController::serversChanged, this,
            &ToolProvidersPane::refresh);
        connect(m_controller, &ToolProvidersController::isLoadingChanged, this,
            &ToolProvidersPane::refresh);
        connect(m_controller, &ToolProvidersController::lastErrorChanged, this,
            &ToolProvidersPane::refresh);
        connect(m_controller, &ToolProvidersController::deletingChanged, this,
            &ToolProvidersPane::syncRows);
    }
}

ToolProvidersPane::~ToolProvidersPane() = default;

void ToolProvidersPane::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(panePadding, panePadding, panePadding, panePadding);
    layout->setSpacing(paneSpacing);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(paneSpacing);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new VorixLabel(QString(), VorixFont::system(18, QFont::Bold), ColorRole::text, this);
    m_subtitle = new VorixLabel(QString(), VorixFont::system(13), ColorRole::textMuted, this);
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addServer"));
    m_addButton->setAutoRaise(true);
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setFont(VorixFont::system(13, QFont::Medium));
    m_addButton->setIcon(symbolIcon(QStringLiteral("plus"), this));
    auto* menu = new QMenu(m_addButton);
    m_addOne = menu->addAction(symbolIcon(QStringLiteral("plus"), this), QString());
    m_addFromJSON = menu->addAction(symbolIcon(QStringLiteral("doc.text"), this), QString());
    // A plain button that opens its menu: it reads as a button with a Press action, and the
    // menu opened from the keyboard starts on its first item.
    connect(m_addButton, &QAbstractButton::clicked, this,
        [this, menu] { VorixMenuPopup::popupBelow(menu, m_addButton); });
    connect(m_addOne, &QAction::triggered, this, &ToolProvidersPane::openAddSheet);
    connect(m_addFromJSON, &QAction::triggered, this, &ToolProvidersPane::openImportSheet);
    header->addWidget(m_addButton, 0, Qt::AlignTop);
    layout->addLayout(header);

    // Error banner.
    m_banner = new ErrorBanner(this);
    m_banner->setObjectName(QStringLiteral("errorBanner"));
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(8, 8, 8, 8);
    bannerLayout->setSpacing(8);
    auto* warning = new VorixSymbolView(
        QStringLiteral("exclamationmark.triangle.fill"), 13, ColorRole::danger, m_banner);
    m_bannerText = new VorixLabel(QString(), VorixFont::system(13), ColorRole::text, m_banner);
    m_bannerText->setObjectName(QStringLiteral("errorText"));
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerLayout->addWidget(warning, 0, Qt::AlignTop);
    bannerLayout->addWidget(m_bannerText, 1);
    layout->addWidget(m_banner);

    // Body: loading, empty or the list.
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("loading"));
    auto* loadingLayout = new QHBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, 24, 0, 24);
    m_loadingText
        = new VorixLabel(QString(), VorixFont::system(13), ColorRole::textMuted, m_loading);
    loadingLayout->addWidget(m_loadingText, 0, Qt::AlignCenter);
    layout->addWidget(m_loading);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("empty"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 16, 0, 16);
    emptyLayout->setSpacing(6);
    m_emptyTitle = new VorixLabel(QString(), VorixFont::system(13), ColorRole::textMuted, m_empty);
    m_emptyDescription
        = new VorixLabel(QString(), VorixFont::system(12), ColorRole::textSubtle, m_empty);
    m_emptyDescription->setWordWrap(true);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyDescription);
    layout->addWidget(m_empty);

    // The rows take the height they need: the pane sits in a page or panel that scrolls as a
    // whole, and a scroll box of its own would squeeze them into a strip.
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("serverList"));
    m_list->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(m_list);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    // Only the rows in view are built.
    VorixLazyColumn::Rows rows;
    rows.build = [this](qsizetype index, QWidget* parent) -> QWidget* {
        auto* row = new ToolProvidersServerRow(m_servers[index], parent);
        // Never squeezed below its height.
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        connect(row, &ToolProvidersServerRow::editRequested, this,
            [this, row] { openEditSheet(row->config()); });
        connect(row, &ToolProvidersServerRow::deleteRequested, this,
            [this, row] { deleteServer(row->config().serverID); });
        showDeleting(row);
        return row;
    };
    rows.update = [this](QWidget* built, qsizetype index) {
        auto* row = static_cast<ToolProvidersServerRow*>(built);
        row->setConfig(m_servers[index]);
        showDeleting(row);
        return true;
    };
    m_rows = new VorixLazyColumn(std::move(rows), m_list);
    m_rows->setObjectName(QStringLiteral("serverRows"));
    m_rows->setSpacing(rowSpacing);
    rowsLayout->addWidget(m_rows);
    rowsLayout->addStretch(1);
    layout->addWidget(m_list, 1);
    layout->addStretch(0);
}

void ToolProvidersPane::updateTexts()
{
    m_title->setText(VorixL10n::text(Key::mcpPaneTitle));
    m_subtitle->setText(VorixL10n::text(Key::mcpPaneSubtitle));
    m_addButton->setText(VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::mcpPaneAddServer)));
    m_addOne->setText(VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::mcpPaneAddOne)));
    m_addFromJSON->setText(
        VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::mcpPaneAddFromJson)));
    m_loadingText->setText(VorixL10n::text(Key::commonLoading));
    m_emptyTitle->setText(VorixL10n::text(Key::mcpPaneEmptyTitle));
    m_emptyDescription->setText(VorixL10n::text(Key::mcpPaneEmptyDescription));
}

void ToolProvidersPane::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        updateTexts();
        showError();
    }
    QWidget::changeEvent(event);
}

void ToolProvidersPane::refresh()
{
    const bool hasServers = m_controller && !m_controller->servers().isEmpty();
    const bool loading = m_controller && m_controller->isLoading();
    // A refresh keeps the rows on screen; the indicator shows only while nothing is listed.
    m_list->setVisible(hasServers);
    m_loading->setVisible(!hasServers && loading);
    m_empty->setVisible(!hasServers && !loading);
    showError();
    syncRows();
}

void ToolProvidersPane::showError()
{
    const auto error = m_controller ? m_controller->lastError() : std::nullopt;
    m_banner->setVisible(error.has_value());
    m_bannerText->setText(error.value_or(QString()));
}

// A row stays with its server: a refresh that reorders the servers moves the rows, so the
// keyboard (or an open menu) on a row stays on that server and its Edit or Delete acts on it,
// never on the server that came to its place.
void ToolProvidersPane::showDeleting(ToolProvidersServerRow* row) const
{
    // A row shows whether its server's delete is on its way, whichever row asked for it.
    row->setDeleting(m_controller && m_controller->isDeleting(row->config().serverID));
}

QList<ToolProvidersServerRow*> ToolProvidersPane::rows() const
{
    QList<ToolProvidersServerRow*> rows;
    for (QWidget* row : m_rows->builtRows())
        rows.append(static_cast<ToolProvidersServerRow*>(row));
    return rows;
}

void ToolProvidersPane::syncRows()
{
    m_servers = m_controller ? m_controller->servers() : QList<MCPServerConfig>();
    QStringList ids;
    ids.reserve(m_servers.size());
    QSet<QString> stays;
    for (const MCPServerConfig& server : std::as_const(m_servers)) {
        ids.append(server.serverID);
        stays.insert(server.serverID);
    }
    // The keyboard on the row of a server that is gone goes to the row now in its place.
    qsizetype focusedGone = -1;
    for (ToolProvidersServerRow* row : rows()) {
        if (row->isAncestorOf(QApplication::focusWidget())
            && !stays.contains(row->config().serverID))
            focusedGone = m_rows->indexOf(row);
    }
    m_rows->setItems(ids);
    // The list holds what was last read (a failed read keeps it): a server missing from it was
    // deleted, and the sheet open on it says so, keeping what was typed.
    VorixSheet::followSubjects(this, QStringLiteral("mcpServers"), stays);
    if (focusedGone >= 0) {
        QWidget* target = m_servers.isEmpty() ? static_cast<QWidget*>(m_addButton) : nullptr;
        if (QWidget* row = m_rows->reveal(std::min(focusedGone, m_servers.size() - 1)))
            target = row->findChild<QWidget*>(QStringLiteral("rowActions"));
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
}

void ToolProvidersPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_controller)
        return;
    QPointer<ToolProvidersController> controller = m_controller;
    Vorix::startDetached(
        controller,
        [controller]() -> QCoro::Task<void> {
            if (controller)
                co_await controller->refresh();
        },
        QStringLiteral("mcp.refresh"));
}

void ToolProvidersPane::connectSave(MCPServerEditSheet* sheet)
{
    connect(sheet, &MCPServerEditSheet::saveRequested, this,
        [this, sheet](const MCPServerConfig& config) {
            QPointer<MCPServerEditSheet> guard(sheet);
            QPointer<ToolProvidersController> controller = m_controller;
            if (!controller)
                return;
            const bool editing = sheet->isEditing();
            // A refused save keeps what the user typed, with the reason.
            VorixSheet::closeOnceSaved(
                controller, guard.data(),
                [controller, config, editing]() -> QCoro::Task<std::optional<QString>> {
                    const bool saved = editing ? co_await controller->update(config)
                                               : co_await controller->create(config);
                    if (saved)
                        co_return std::nullopt;
                    co_return controller ? controller->lastError().value_or(QString()) : QString();
                },
                [guard] { guard->accept(); }, QStringLiteral("mcp.save"));
        });
}

void ToolProvidersPane::openAddSheet()
{
    VorixSheet::raiseOrOpen(m_addSheet, [this] {
        auto* sheet = new MCPServerEditSheet(std::nullopt, this);
        connectSave(sheet);
        return sheet;
    });
}

void ToolProvidersPane::openEditSheet(const MCPServerConfig& config)
{
    // A different server replaces the open edit sheet; the same one is brought forward.
    if (m_editSheet && m_editSheet->form().original
        && m_editSheet->form().original->serverID != config.serverID)
        m_editSheet->close();
    VorixSheet::raiseOrOpen(m_editSheet, [this, config] {
        auto* sheet = new MCPServerEditSheet(config, this);
        sheet->setSubject(QStringLiteral("mcpServers"), config.serverID);
        connectSave(sheet);
        return sheet;
    });
}

void ToolProvidersPane::openImportSheet()
{
    VorixSheet::raiseOrOpen(m_importSheet, [this] {
        auto* sheet = new MCPServersJSONSheet(this);
        // A cancelled import leaves nothing wrong behind: its refusal goes with the sheet.
        connect(sheet, &QDialog::rejected, this, [this, sheet] {
            if (const auto shown = sheet->error(); shown && m_controller)
                m_controller->dismissError(*shown);
        });
        connect(sheet, &MCPServersJSONSheet::importRequested, this,
            [this, sheet](const QString& rawJSON, const QString& strategy) {
                QPointer<MCPServersJSONSheet> guard(sheet);
                QPointer<ToolProvidersController> controller = m_controller;
                QPointer<ToolProvidersPane> pane(this);
                if (!controller)
                    return;
                auto summary = std::make_shared<std::optional<MCPImportSummary>>();
                // The sheet keeps the text so the user can correct it, and titles the reason as
                // a refused document or as a failure.
                VorixSheet::closeOnceSaved(
                    controller, guard.data(),
                    [controller, rawJSON, strategy,
                        summary]() -> QCoro::Task<std::optional<QString>> {
                        *summary = co_await controller->importJSON(rawJSON, strategy);
                        if (*summary)
                            co_return std::nullopt;
                        co_return controller ? controller->lastError().value_or(QString())
                                             : QString();
                    },
                    [guard, pane, summary] {
                        if (pane)
                            pane->showImportResult(**summary);
                        guard->accept();
                    },
                    QStringLiteral("mcp.import"),
                    [controller] {
                        return controller && controller->lastErrorRefusesInput()
                            ? VorixL10n::Key::mcpImportErrorTitle
                            : VorixL10n::Key::commonError;
                    });
            });
        return sheet;
    });
}

void ToolProvidersPane::deleteServer(const QString& serverID)
{
    QPointer<ToolProvidersController> controller = m_controller;
    if (!controller)
        return;
    Vorix::startDetached(
        controller,
        [controller, serverID]() -> QCoro::Task<void> {
            co_await controller->deleteServer(serverID);
        },
        QStringLiteral("mcp.delete"));
}

QString ToolProvidersPane::summaryText(const MCPImportSummary& summary)
{
    const QString imported = QString::number(summary.imported);
    const QString skipped = QString::number(summary.skipped);
    const QString failed = QString::number(summary.failed);
    return VorixL10n::text(Key::mcpImportDoneMessage,
        { { u"imported", imported }, { u"skipped", skipped }, { u"failed", failed } });
}

void ToolProvidersPane::showImportResult(const MCPImportSummary& summary)
{
    if (m_importResult)
        m_importResult->close();
    auto* sheet = new VorixSheet(VorixL10n::text(Key::mcpImportDoneTitle), this);
    sheet->setObjectName(QStringLiteral("mcpImportResultSheet"));
    auto* message = new VorixLabel(
        summaryText(summary), VorixFont::system(14, QFont::Medium), ColorRole::text, sheet);
    message->setObjectName(QStringLiteral("summary"));
    sheet->addRow(message);
    // What the backend took and why it left the rest, server by server.
    for (const MCPImportResult& result : summary.results) {
        const QString name = result.serverID && *result.serverID != result.inputName
            ? result.inputName + QStringLiteral(" → ") + *result.serverID
            : result.inputName;
        // The backend's words only: its code ("already_exists") is for programs, not for people,
        // whether it comes as the code or in place of the words.
        const QString reason = result.message && !UserErrorText::isBareCode(*result.message)
            ? *result.message
            : QString();
        const QString line = reason.isEmpty()
            ? VorixL10n::text(
                Key::mcpImportDoneResult, { { u"name", name }, { u"status", result.status } })
            : VorixL10n::text(Key::mcpImportDoneResultWithReason,
                { { u"name", name }, { u"status", result.status }, { u"reason", reason } });
        auto* label = new VorixLabel(line, VorixFont::system(12), ColorRole::textMuted, sheet);
        label->setObjectName(QStringLiteral("result"));
        label->setWordWrap(true);
        sheet->addRow(label);
    }
    auto* ok = sheet->addPrimaryButton(VorixL10n::text(Key::mcpImportDoneOk));
    ok->setObjectName(QStringLiteral("ok"));
    connect(ok, &QAbstractButton::clicked, sheet, &QDialog::accept);
    m_importResult = sheet;
    sheet->open();
}
