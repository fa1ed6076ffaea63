#pragma once

#include <QComboBox>

// A list to pick one value from whose choice writes at once (a preference): while the write is on
// its way it is busy (VorixBusyControl), and then opens no list, whatever asks for it: a press,
// a key, or an assistive technology's action, which Qt's combo box answers by opening the list.
class VorixPickerBox : public QComboBox
{
    Q_OBJECT
public:
    explicit VorixPickerBox(QWidget* parent = nullptr);

    void showPopup() override;
};
