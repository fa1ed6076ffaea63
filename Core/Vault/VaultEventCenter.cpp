/*
 * Checks a pushed event's type and id, fills a prompt with the little the event tells, and passes
 * it to the controller, whose queue rules decide whether it is added.
 */
#include "VaultEventCenter.h"

#include "Core/Vault/VaultDispensePrompt.h"
#include "Core/Vault/VaultJsonReading.h"
#include "Core/Vault/VaultManagementController.h"

VaultEventCenter::VaultEventCenter(VaultManagementController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
}

void VaultEventCenter::setClock(Clock clock) { m_clock = std::move(clock); }

bool VaultEventCenter::handle(const QJsonObject& event)
{
    if (event.isEmpty() || VaultJsonReading::text(event, "type") != u"vault_event")
        return false;
    const std::optional<QString> eventID = VaultJsonReading::text(event, "event_id");
    // The id is the request's authorisation id; an empty one could never be decided.
    if (!eventID || eventID->isEmpty())
        return false;

    // The prompt gets no expiry, so it does not run out on the client, and canDismiss lets the
    // user put it away only after a decision on it failed to be sent.
    VaultDispensePrompt prompt;
    prompt.id = *eventID;
    prompt.kind = VaultDispensePromptKind::dispense;
    prompt.targetTool
        = VaultJsonReading::text(event, "kind").value_or(QStringLiteral("authorization_request"));
    prompt.issuedAt = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    if (m_controller)
        m_controller->enqueuePrompt(prompt);
    return true;
}
