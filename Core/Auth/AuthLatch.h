#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

// Opens once when a piece of work has finished; any number of coroutines may wait for it. Waiters
// hold the latch by shared pointer, so it outlives every waiter and each one is resumed.
class AuthLatch : public QObject
{
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open();

    static QCoro::Task<void> wait(std::shared_ptr<AuthLatch> latch);

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};
