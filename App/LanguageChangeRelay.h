#pragma once

#include <QObject>

// Turns a change of the interface locale into a QEvent::LanguageChange for every top-level
// window, so each view re-sets its texts in its own updateTexts(). Qt passes the event on from a
// window to all its child widgets. Install once, on the GUI thread, after the application object
// exists.
class LanguageChangeRelay : public QObject
{
    Q_OBJECT
public:
    explicit LanguageChangeRelay(QObject* parent = nullptr);

    // Sends the event to every top-level widget now.
    static void relabelAllWindows();
};
