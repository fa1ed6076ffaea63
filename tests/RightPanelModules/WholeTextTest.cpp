#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/CronJobEditorSheet.h"
#include "VorixUI/RightPanel/CronJobsCard.h"
#include "VorixUI/RightPanel/SkillEditorSheet.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Vault/VaultEnrollmentSheet.h"
#include "VorixUI/Vault/VaultManagerView.h"
#include "VorixUI/Vault/VaultTextField.h"
#include "ModulesOverBackend.h"
#include "support/ModuleRoutes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

// What is pasted into a one-line field is taken whole (Qt's own field cuts a paste at 32,767
// characters and says nothing): every one-line field of every view of the right panel holds a
// 40,000-character paste, and in the forms that write, the whole of every pasted text reaches the
// loopback backend. The fields are found in the views, not listed: only those whose text has a
// checked form (an identifier, a schedule, a number of days) get a short valid value.

namespace wholeText {

using namespace modulesOverBackend;

// A distinct long text for each field: its tag, then letters up to 40,000 characters.
inline QString longText(const QString& tag)
{
    QString text = tag + QLatin1Char('-');
    for (int i = 0; text.size() < 40'000; ++i)
        text.append(QLatin1Char(char('a' + i % 26)));
    return text;
}

// The one-line fields of `root` that take typed text (a spin box's inner line takes numbers).
inline QList<QLineEdit*> lineFields(QWidget* root)
{
    QList<QLineEdit*> fields;
    for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
        if (!field->isReadOnly() && field->isVisibleTo(root)
            && !qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            fields.append(field);
    }
    return fields;
}

// Pastes `text` into `field` from the clipboard, over what it held.
inline void paste(QLineEdit* field, const QString& text)
{
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

inline VorixSheet* shownSheet(const char* className)
{
    for (VorixSheet* sheet : openSheets()) {
        if (sheet->inherits(className))
            return sheet;
    }
    return nullptr;
}

class WholeText : public ModulesOverBackend
{
};

} // namespace wholeText

using namespace wholeText;

TEST_F(WholeText, EveryOneLineFieldOfTheViewsHoldsAWholePaste)
{
    int seen = 0;
    for (const AppRoute& route : VorixTest::moduleRoutes()) {
        SCOPED_TRACE(route.routeID().toStdString());
        auto panel = controller();
        auto pane = paneFor(panel.get(), route);
        shown(pane.get());
        for (QLineEdit* field : lineFields(pane.get())) {
            const QString text = longText(field->objectName());
            paste(field, text);
            EXPECT_TRUE(field->text() == text)
                << field->objectName().toStdString() << " holds " << field->text().size();
            ++seen;
        }
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The pin line, the attention replies and the vault search at least.
    EXPECT_GE(seen, 3);
}

// Every form that writes what is typed on one line: each of its one-line fields gets a pasted
// text of its own, the form is sent as the user sends it, and the write holds every text whole.
TEST_F(WholeText, TheWholePastedTextReachesTheBackend)
{
    struct Form
    {
        const char* name;
        AppRoute route;
        // What holds the form's fields, opened as the user opens it.
        std::function<QWidget*(ModulesPane*)> open;
        // Fields whose text has a checked form, by object name, with a valid short value.
        QList<std::pair<QString, QString>> checked;
        // Short texts for the other fields the form asks for (multi-line ones).
        std::function<void(QWidget*)> fillRest;
        // Sends the form as the user does.
        std::function<void(QWidget*)> send;
        QByteArray path;
    };
    const auto clickSave = [](QWidget* form) {
        auto* sheet = qobject_cast<VorixSheet*>(form);
        ASSERT_TRUE(sheet && sheet->saveButton());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    };
    const auto returnIn = [](QWidget* form) {
        QList<QLineEdit*> fields = lineFields(form);
        ASSERT_FALSE(fields.isEmpty());
        QTest::keyClick(fields.first(), Qt::Key_Return);
    };
    const QList<Form> forms = {
        { "working-memory pin", AppRoute::workingMemory(WorkingMemoryTab::all),
            [](ModulesPane* pane) -> QWidget* {
                for (QWidget* field :
                    pane->findChildren<QWidget*>(WorkingMemoryPanel::pinFieldName()))
                    if (field->isVisible())
                        return field;
                return nullptr;
            },
            {}, {}, returnIn, "/api/agent/working-memory" },
        { "attention reply", AppRoute::dashboard(),
            [](ModulesPane* pane) -> QWidget* {
                return pane->findChild<AttentionRow*>(QStringLiteral("attentionRow:f1"));
            },
            {}, {}, returnIn, "/api/agent/guidance/inbox/s1/actions" },
        { "cron job", AppRoute::dashboard(),
            [](ModulesPane* pane) -> QWidget* {
                pane->findChild<CronJobsCard*>()->openCreate();
                return shownSheet("CronJobEditorSheet");
            },
            { { "cronExpr", "0 9 * * *" } },
            [](QWidget* form) {
                form->findChild<QPlainTextEdit*>(QStringLiteral("cronPrompt"))
                    ->setPlainText(QStringLiteral("Summarise the day"));
            },
            clickSave, "/api/cron/jobs" },
        { "skill", AppRoute::toolkit(ToolkitTab::skills),
            [](ModulesPane* pane) -> QWidget* {
                pane->findChild<ToolkitSkillsView*>()->beginCreateSkill();
                return shownSheet("SkillEditorSheet");
            },
            {},
            [](QWidget* form) {
                static_cast<SkillEditorSheet*>(form)->instructionsField()->setPlainText(
                    QStringLiteral("Compare three options."));
            },
            clickSave, "/api/agent/skills" },
        { "MCP server", AppRoute::toolkit(ToolkitTab::mcp),
            [](ModulesPane* pane) -> QWidget* {
                pane->findChild<ToolProvidersPane*>()->openAddSheet();
                return shownSheet("MCPServerEditSheet");
            },
            { { "serverID", "notes_server" } }, {}, clickSave, "/api/tool-providers/mcp/servers" },
        { "vault credential", AppRoute::vault(),
            [](ModulesPane* pane) -> QWidget* {
                pane->findChild<VaultManagerView*>()->openEnrollment();
                auto* sheet
                    = static_cast<VaultEnrollmentSheet*>(shownSheet("VaultEnrollmentSheet"));
                if (sheet)
                    sheet->rotationField()->lineEdit()->setObjectName(QStringLiteral("rotation"));
                return sheet;
            },
            { { "rotation", "90" } }, {}, clickSave, "/api/vault/credentials" },
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        auto panel = controller();
        auto pane = paneFor(panel.get(), form.route);
        shown(pane.get());
        QPointer<QWidget> root = form.open(pane.get());
        ASSERT_TRUE(root);
        QCoreApplication::processEvents();
        QStringList pasted;
        for (QLineEdit* field : lineFields(root)) {
            const auto checked = std::find_if(form.checked.cbegin(), form.checked.cend(),
                [&](const auto& c) { return c.first == field->objectName(); });
            if (checked != form.checked.cend()) {
                field->setText(checked->second);
                continue;
            }
            pasted << longText(QString::fromLatin1(form.name).remove(u' ') + u'-'
                + QString::number(pasted.size()));
            paste(field, pasted.last());
        }
        ASSERT_FALSE(pasted.isEmpty());
        if (form.fillRest)
            form.fillRest(root);
        const int before = writes();
        form.send(root);
        ASSERT_TRUE(heldEventually([&] { return writes() > before; }))
            << (qobject_cast<VorixSheet*>(root.data())
                           && qobject_cast<VorixSheet*>(root.data())->error()
                       ? qobject_cast<VorixSheet*>(root.data())->error()->toStdString()
                       : std::string());
        const QList<RecordedRequest> sent = backend.requests(form.path);
        ASSERT_FALSE(sent.isEmpty()) << writeTargets().join(", ").toStdString();
        const QString body = QString::fromUtf8(sent.last().body);
        for (const QString& text : pasted)
            EXPECT_TRUE(body.contains(text))
                << text.left(30).toStdString() << " did not reach the backend whole";
        gate.setOpen(true);
        for (VorixSheet* sheet : openSheets())
            sheet->close();
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gate.setOpen(false);
    }
}
