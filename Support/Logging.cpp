/*
 * Defines the logging categories that the header declares, each exactly once for the whole
 * program: a category declared there can be logged to only when its definition stands here, under
 * the same variable name.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcAsync, "com.vorix.core.async")
Q_LOGGING_CATEGORY(lcSupport, "com.vorix.core.support")
Q_LOGGING_CATEGORY(lcApiStreaming, "com.vorix.api.vorix-api.streaming")
Q_LOGGING_CATEGORY(lcApi, "com.vorix.api.vorix-api")
Q_LOGGING_CATEGORY(lcCoreLiveEvents, "com.vorix.core.vorix-core.live-events")
Q_LOGGING_CATEGORY(lcCorePendingMessageStore, "com.vorix.core.pending-message-store")
Q_LOGGING_CATEGORY(lcCore, "com.vorix.core")
Q_LOGGING_CATEGORY(lcAuth, "com.vorix.core.auth")
Q_LOGGING_CATEGORY(lcMainThreadStall, "com.vorix.trivane.diag.main-thread-stall")
Q_LOGGING_CATEGORY(lcUI, "com.vorix.ui")
