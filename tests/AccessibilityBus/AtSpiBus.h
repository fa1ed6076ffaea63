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
    QString textInVariant; // the text a text change carries

    // As a screen reader's event name reads: "object:state-changed:expanded 1 /org/...".
    QString describe() const;
};

// The events a client asks the registry for. A screen reader (Orca) listens for all of these:
// caret moves, text changes, focus, property and state changes, children coming and going,
// selections and windows. Qt's bridge sends only what some client asked for, and asks the
// application's interfaces about each event as it sends it.
QStringList screenReaderEvents();

// A private desktop bus with the AT-SPI accessibility bus and registry on it, and a client of
// the accessibility bus that has asked the registry for object events and records every signal
// of them any application sends. Started without a display, so nothing of it shows on the shared
// X server's root window.
class AccessibilityBus : public QObject
{
    Q_OBJECT
public:
    ~AccessibilityBus() override;

    // False with the reason when a part does not come up. The client asks for `listenFor` at once
    // unless `later` (see listen).
    bool start(QString* failure,
        const QStringList& listenFor = { QStringLiteral("object:state-changed") },
        bool later = false);
    void stop();
    // Asks the registry for the events given at start, as a client started after the application
    // does. False when the registry does not take them.
    bool listen();

    // The environment of an application on this desktop: the X display, this session bus, Qt's
    // xcb platform with its accessibility on.
    QProcessEnvironment applicationEnvironment(const QString& display) const;

    // Calls an AT-SPI method on an application's object and waits for the answer.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
        const QString& method, const QVariantList& arguments = {});

    // An AT-SPI property of an object ("org.a11y.atspi.Text", "CaretOffset"), as a client reads it.
    QVariant property(
        const QString& service, const QString& path, const QString& interface, const QString& name);

    QList<BusEvent> events;

private Q_SLOTS:
    void record(const QDBusMessage& message);

private:
    VorixTest::PrivateAccessibilityBus m_buses;
    std::unique_ptr<QDBusConnection> m_client;
    QStringList m_listenFor;
};

} // namespace AtSpiBusTest
