#pragma once

#include <QLoggingCategory>

// Logging categories are named "<subsystem>.<category>". Tokens and secrets are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcAsync)
Q_DECLARE_LOGGING_CATEGORY(lcSupport)
Q_DECLARE_LOGGING_CATEGORY(lcApiStreaming)
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcCoreLiveEvents)
Q_DECLARE_LOGGING_CATEGORY(lcCorePendingMessageStore)
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcMainThreadStall)
Q_DECLARE_LOGGING_CATEGORY(lcUI)
