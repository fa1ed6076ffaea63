#pragma once

#include <QDBusMessage>
#include <QObject>

#include <memory>
#include <optional>

class QSemaphore;
class QThread;

// The desktop's own wish for less motion. GNOME publishes it as "enable-animations" of
// org.gnome.desktop.interface; the desktop settings portal carries that value to any desktop
// (and out of a sandbox) and announces its changes. Without a portal the value is read once
// through `gsettings`; where neither answers, motion stays on. The first read happens on a thread
// of its own: nothing waits on the GUI thread. GUI thread only.
class DesktopMotionPreference : public QObject
{
    Q_OBJECT
public:
    explicit DesktopMotionPreference(QObject* parent = nullptr);
    ~DesktopMotionPreference() override;

    // The application's one instance, asked at its first use.
    static DesktopMotionPreference* shared();

    // Off until the desktop says otherwise.
    bool reduceMotion() const { return m_reduceMotion; }
    // A value set here holds until the desktop announces a change: an answer to the first read
    // that comes later is older than it.
    void setReduceMotion(bool reduce);

    // Asks the portal (then `gsettings`) and follows the portal's changes from then on.
    void start();
    // The first read has ended, with a value or without, and what it brought is taken.
    bool firstReadAnswered() const { return m_firstReadAnswered; }

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private Q_SLOTS:
    // The portal's SettingChanged signal, taken whole: its arguments are checked here, and D-Bus
    // can only deliver a signal to a slot whose parameter types it knows when connecting.
    void portalSettingChanged(const QDBusMessage& signal);

private:
    // The first read, on the reader's thread: the portal's value, else `gsettings`'s.
    std::optional<QVariant> readFirstValue();
    // `gsettings`'s value, once the start-up moment is over; nothing when the preference goes
    // meanwhile.
    std::optional<QVariant> readThroughGSettingsLater();
    static std::optional<QVariant> readThroughGSettings();
    // The first read's answer, unless a change announced since has already said more.
    void adoptFirstRead(const std::optional<QVariant>& value);
    // The setting's value says whether animations are enabled; anything but a boolean is ignored.
    // Returns whether it was one.
    bool adoptEnableAnimations(const QVariant& value);
    void apply(bool reduce);

    bool m_reduceMotion = false;
    bool m_started = false;
    bool m_firstReadAnswered = false;
    // A change announced by the portal, or a value set, is newer than any answer to the first
    // read (the `gsettings` fallback may answer much later).
    bool m_changeAnnounced = false;
    std::unique_ptr<QThread> m_reader;
    // Released when the preference goes: the reader stops waiting to start `gsettings`.
    std::unique_ptr<QSemaphore> m_leaving;
};
