/*
 * Keeps the list shut while busy by returning before Qt's showPopup runs.
 */
#include "VorixPickerBox.h"

#include "VorixBusyControl.h"

VorixPickerBox::VorixPickerBox(QWidget* parent)
    : QComboBox(parent)
{
    VorixBusyControl::setBusy(this, false);
}

void VorixPickerBox::showPopup()
{
    if (VorixBusyControl::isBusy(this))
        return;
    QComboBox::showPopup();
}
