#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;
class VorixLabel;

// One labelled line of a settings section: a 96-pixel label column and a value column that holds
// the caller's value widgets and an optional caption below them. Every section builds its lines
// from it, so labels line up across the page. Texts are shown as given: callers localise first.
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsRow(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const;
    // An empty caption hides it.
    void setCaption(const QString& caption);

    // Adds a widget to the value column, above the caption; the row takes ownership. A value
    // narrower than the column (a picker) stands at its leading edge with `alignment`.
    void addValue(QWidget* value, Qt::Alignment alignment = {});
    QVBoxLayout* valueLayout() const { return m_values; }

private:
    VorixLabel* m_label = nullptr;
    QVBoxLayout* m_values = nullptr;
    VorixLabel* m_caption = nullptr;
};
