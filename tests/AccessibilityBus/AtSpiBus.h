#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "support/PrivateAccessibilityBus.h"

#include <memory>

namespace AtSpiBusTest {

// How long a bus answer, an event or the fixture's start may take: a fraction of a second on an
// idle machine, many times what a loaded one needs. Only what never comes crosses it.
inline constexpr int busBoundMs = 120'000;

// One signal an application sent on the accessibility bus, as a client receives it.
struct BusEvent
{
    QString sender;
    QString path;
    QString interface; // "org.a11y.atspi.Event.Object"
    QString member; // "StateChanged"
    QString detail; // "expanded"
    int detail1 = 0;
    int detail2 = 0;
    QString signature; // of the whole signal: "siiv(so)"
    QString objectInVariant; // the path the (so) reference in the variant names

    // As a screen reader's event name reads: "object:state-changed:expanded 1 /org/...".
    QString describe() const;
};

// A private desktop bus with the AT-SPI accessibility bus and registry on it, and a client of
// the accessibility bus that has asked the registry for object events and records every state
// change any application sends. Started without a display, so nothing of it shows on the shared
// X server's root window.
class AccessibilityBus : public QObject
{
    Q_OBJECT
public:
    ~AccessibilityBus() override;

    // False with the reason when a part does not come up.
    bool start(QString* failure);
    void stop();

    // The environment of an application on this desktop: the X display, this session bus, Qt's
    // xcb platform with its accessibility on.
    QProcessEnvironment applicationEnvironment(const QString& display) const;

    // Calls an AT-SPI method on an application's object and waits for the answer.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
        const QString& method, const QVariantList& arguments = {});

    QList<BusEvent> events;

private Q_SLOTS:
    void record(const QDBusMessage& message);

private:
    VorixTest::PrivateAccessibilityBus m_buses;
    std::unique_ptr<QDBusConnection> m_client;
};

} // namespace AtSpiBusTest
