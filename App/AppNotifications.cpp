/*
 * Holds one shared notifier and turns each post call into its signal.
 */
#include "AppNotifications.h"

AppNotifications& AppNotifications::instance()
{
    static AppNotifications notifications;
    return notifications;
}

void AppNotifications::postFindInSession() { Q_EMIT findInSession(); }
