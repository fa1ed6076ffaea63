#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// The ways to quit from the main window that Qt leaves out: the desktop's Quit shortcut
// (QKeySequence::Quit, Ctrl+Q), pressed anywhere in the application, a sheet included; and the
// window's close asked by the window manager (its ×, Alt+F4) while a modal sheet is open, which
// Qt drops for a window a modal one blocks. Both run the application's one orderly quit, with its
// quit-time saves, as the window's close does without a sheet.
class WindowQuit : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit WindowQuit(QWidget* window);
    ~WindowQuit() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* m_window;
    // Whether a modal sheet blocks the window.
    bool m_blocked = false;
    // The X11 atoms of the window manager's close request (0 off X11).
    quint32 m_protocolsAtom = 0;
    quint32 m_deleteWindowAtom = 0;
};
