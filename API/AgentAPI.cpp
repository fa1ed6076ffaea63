/*
 * Sends a message through the generated client and hands back the JSON body of the documented
 * success; any other outcome becomes an exception raised by the helper shared with the sign-in
 * wrapper.
 */
#include "AgentAPI.h"

#include "API/AuthAPI.h"
#include "API/Generated/Operations/AgentMessageApiAgentMessagePost.h"

namespace Vorix {

AgentAPI::AgentAPI(VorixAPI::Client client)
    : m_client(std::move(client))
{
}

QCoro::Task<VorixAPI::Components::Schemas::AgentMessageResponse> AgentAPI::sendMessage(
    QString message, std::optional<bool> debugContext) const
{
    namespace Op = VorixAPI::Operations::AgentMessageApiAgentMessagePost;
    // The coroutine works on its own copy, so destroying this wrapper while the call is suspended
    // does no harm.
    VorixAPI::Client client = m_client;
    Op::Input input;
    input.body.json.message = std::move(message);
    input.body.json.debugContext = debugContext;
    QCoro::Task<Op::Output> call = client.agentMessageApiAgentMessagePost(std::move(input));
    const Op::Output output = co_await std::move(call);
    if (const auto* ok = std::get_if<Op::Output::Ok>(&output.value))
        co_return ok->body.json;
    throwUnexpectedAuthResponse(std::get_if<OpenAPI::Undocumented>(&output.value));
}

} // namespace Vorix
