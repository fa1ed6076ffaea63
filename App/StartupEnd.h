#pragma once

#include <QObject>
#include <QPointer>

class AuthController;
class PlaceholderShell;
class QWidget;
class VorixRootView;

// The end of the application's start-up: the first frame that shows where start-up led, the login
// view with no stored session left to check, or the signed-in shell once its first loads (the
// chat's and the right panel's) have ended, however they ended. Start-up has let go of its
// temporaries by then (answers read, texts measured, fonts looked up): right after that frame the
// heap's freed pages go back to the system. Once per process; a later sign-in is not start-up.
// GUI thread only.
class StartupEnd : public QObject
{
    Q_OBJECT
public:
    // `window`: the top-level widget whose frames show `root`.
    StartupEnd(QWidget* window, VorixRootView* root, AuthController* auth, QObject* parent = nullptr);

    // A shell the root view shows: its first loads' end lets start-up end.
    void watchShell(PlaceholderShell* shell);
    bool isOver() const { return m_over; }

Q_SIGNALS:
    // Start-up is over; the memory it freed is being given back.
    void over();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool showsWhereStartupLed() const;
    // After the frame being made now.
    void endAfterThisFrame();
    void end();

    QPointer<QWidget> m_window;
    QPointer<VorixRootView> m_root;
    QPointer<AuthController> m_auth;
    bool m_shellLoaded = false;
    bool m_ending = false;
    bool m_over = false;
};
