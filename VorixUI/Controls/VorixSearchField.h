#pragma once

#include <QWidget>

class QLineEdit;

// A single-line text field with a magnifying-glass symbol and a placeholder, on a muted rounded
// surface with a subtle border. The owner keeps the text: textEdited reports every edit at once;
// setText changes the field without reporting. No clear button, no submit action.
class VorixSearchField : public QWidget
{
    Q_OBJECT
public:
    explicit VorixSearchField(const QString& placeholder, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const;
    // Changes the placeholder; the field is named after it for assistive technology, as the
    // placeholder is the only label the field shows.
    void setPlaceholder(const QString& placeholder);
    QLineEdit* lineEdit() const { return m_edit; }

    QSize sizeHint() const override;

signals:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
};
