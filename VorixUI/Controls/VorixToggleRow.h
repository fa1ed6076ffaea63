#pragma once

#include <QWidget>

#include <optional>

class VorixSwitch;

// A switch with a description beside it. Assistive technology sees the row as one check box
// named by `label` (not drawn) and described by the description. The owner keeps the value:
// toggled reports each flip, setOn changes the switch without reporting.
class VorixToggleRow : public QWidget
{
    Q_OBJECT
public:
    VorixToggleRow(const QString& label, std::optional<QString> description, bool isOn,
        QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    VorixSwitch* toggle() const { return m_switch; }
    bool showsDescription() const { return m_showsDescription; }

signals:
    void toggled(bool on);

private:
    VorixSwitch* m_switch = nullptr;
    bool m_showsDescription = false;
};
