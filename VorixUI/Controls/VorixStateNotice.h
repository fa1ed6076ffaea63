#pragma once

#include <QWidget>

class VorixLabel;

// An inline notice: a small dot in the tone's colour, a title and a selectable description, on a
// muted surface with a subtle border. Assistive technology reads it as one element, "title.
// description". Texts are shown as given: callers localise first.
class VorixStateNotice : public QWidget
{
    Q_OBJECT
public:
    enum class Tone { neutral, warning, danger, success };

    VorixStateNotice(
        const QString& title, const QString& description, Tone tone, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDescription(const QString& description);
    void setTone(Tone tone);
    // Makes the notice a notification: a screen reader speaks it as it appears, wherever the focus
    // is (see VorixAnnouncer). Call before it is shown.
    void readOutWhenShown();

    QString title() const;
    QString description() const;
    Tone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleName();

    Tone m_tone;
    QWidget* m_dot = nullptr;
    VorixLabel* m_title = nullptr;
    VorixLabel* m_description = nullptr;
};
