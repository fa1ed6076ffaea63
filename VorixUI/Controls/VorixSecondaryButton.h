#pragma once

#include <QAbstractButton>

#include <optional>

// The outlined button: a medium-weight title on `surface` with a `borderStrong` hairline, 36
// pixels high. It never disables itself; an owner may. The title is drawn as given.
class VorixSecondaryButton : public QAbstractButton
{
    Q_OBJECT
public:
    VorixSecondaryButton(
        const QString& label, std::optional<QString> leadingIcon, QWidget* parent = nullptr);

    void setLeadingIcon(std::optional<QString> icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_leadingIcon;
};
