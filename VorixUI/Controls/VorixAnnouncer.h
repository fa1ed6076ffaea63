#pragma once

#include <QStringList>
#include <QWidget>

class QTimer;

// Says a short text to assistive technology once, wherever the keyboard is: that the connection
// was lost, that a message could not be sent, why the window is blocked. Qt 6.4 has no
// announcement event, so each window holds one notification element, shown with the text for a
// while and hidden again: a screen reader speaks a notification as it appears, named with its
// text, wherever the keyboard is (VorixAccessibleElement::spokenWhenShown). The element
// paints nothing and takes no input; the user sees what happened where the window already shows
// it. GUI thread only.
class VorixAnnouncer : public QWidget
{
    Q_OBJECT
public:
    // Says `text` through the window of `from`, on the next turn of the event loop. Texts said
    // in one turn are read as one announcement, in order; a text said while the last one still
    // shows replaces it and is read out on its own.
    static void announce(QWidget* from, const QString& text);
    // The element of `window`, once it has said something; null before.
    static VorixAnnouncer* of(QWidget* window);

    // How long an announcement stays in the accessibility tree.
    static constexpr int shownMilliseconds = 15000;

private:
    explicit VorixAnnouncer(QWidget* window);
    void say();

    QStringList m_waiting;
    QTimer* m_say = nullptr;
    QTimer* m_hide = nullptr;
};
