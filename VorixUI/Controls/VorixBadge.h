#pragma once

#include <QWidget>

// A small label, 22 pixels high, whose fill, text and border follow one of six tones. The text is
// shown as given: callers localise first.
class VorixBadge : public QWidget
{
    Q_OBJECT
public:
    enum class Tone { neutral, info, success, warning, danger, purple };

    VorixBadge(const QString& label, Tone tone, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setTone(Tone tone);
    QString label() const { return m_label; }
    Tone tone() const { return m_tone; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The colours a tone draws with (fill, text, border), for views that draw badges themselves.
    struct Colors
    {
        QColor fill;
        QColor text;
        QColor border;
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(Tone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    Tone m_tone;
};
