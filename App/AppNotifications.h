#pragma once

#include <QObject>

// Application-wide notifications that any view may observe.
class AppNotifications : public QObject
{
    Q_OBJECT
public:
    static AppNotifications& instance();

    // "vorix.findInSession": the Find command was chosen.
    static const char* findInSessionName() { return "vorix.findInSession"; }
    void postFindInSession();

Q_SIGNALS:
    void findInSession();

private:
    AppNotifications() = default;
};
