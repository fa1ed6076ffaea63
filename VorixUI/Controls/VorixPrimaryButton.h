#pragma once

#include <QAbstractButton>
#include <QFont>

#include <optional>

class ContinuousAnimation;

// The filled call-to-action button: a bold title on `accent`, 36 pixels high. While loading it
// shows a spinner in place of its symbol and is busy (VorixBusyControl: focused still, it ignores
// presses); while disabled it switches to muted
// colours and ignores clicks. A disabled owner still disables it. The title is drawn as given.
class VorixPrimaryButton : public QAbstractButton
{
    Q_OBJECT
public:
    VorixPrimaryButton(const QString& label, bool isLoading, bool isDisabled,
        std::optional<QString> leadingIcon, QWidget* parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // The disabled look and behaviour (the control's own input, distinct from the owner's
    // enabled state).
    void setDisabledLook(bool disabled);
    bool isDisabledLook() const { return m_disabledLook; }
    void setLeadingIcon(std::optional<QString> icon);
    // Filled with `danger` instead of `accent`, for an answer that destroys something.
    void setDestructive(bool destructive);
    bool isDestructive() const { return m_destructive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Where the spinner of a loading button turns.
    QRectF spinnerBox() const;
    // The title's width, measured again only when the title or the font changes: a step of the
    // spinner places the spinner by it, and measuring the title cost more than the spinner.
    int labelWidth() const;

    void updateInteraction();

    bool m_loading;
    bool m_disabledLook;
    bool m_destructive = false;
    std::optional<QString> m_leadingIcon;
    ContinuousAnimation* m_spin = nullptr;
    qreal m_spinAngle = 0;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable int m_measuredWidth = -1;
};
