#pragma once

#include "API/Generated/ClientInterface.h"
#include "API/Generated/Schemas.h"

#include <optional>

namespace Vorix {

// Sends one plain message to the agent and returns its whole answer.
class AgentAPI
{
public:
    explicit AgentAPI(VorixAPI::Client client);

    QCoro::Task<VorixAPI::Components::Schemas::AgentMessageResponse> sendMessage(
        QString message, std::optional<bool> debugContext = std::nullopt) const;

private:
    VorixAPI::Client m_client;
};

} // namespace Vorix
