#pragma once

#include <QWidget>

class QLineEdit;

// One line of text entry in the vault sheets: the shared field frame with the focus ring around a
// borderless editor whose placeholder is the field's title.
class VaultTextField : public QWidget
{
    Q_OBJECT
public:
    explicit VaultTextField(bool secure, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    void setPlaceholder(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
};
