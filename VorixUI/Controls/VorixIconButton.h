#pragma once

#include <QAbstractButton>

// A square 28-pixel button that draws one symbol in `textMuted` and nothing else: no background,
// no border, no hover fill. `label` is what assistive technology reads; it is not drawn.
class VorixIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    VorixIconButton(const QString& systemName, const QString& label, QWidget* parent = nullptr);

    void setSystemName(const QString& systemName);
    QString systemName() const { return m_systemName; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemName;
};
