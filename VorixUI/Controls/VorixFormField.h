#pragma once

#include <QWidget>

#include <optional>

// A labelled box that shows a placeholder, with an optional helper line and a required marker.
// It displays text only: it holds no value and takes no typing. Texts are shown as given.
class VorixFormField : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { input, textarea };

    // Without a placeholder the field shows the localised "common.placeholderInput" text of the
    // language current at construction. A helper that is present is shown, also when empty.
    VorixFormField(const QString& title, Kind kind, std::optional<QString> placeholder,
        std::optional<QString> helper, bool isRequired, QWidget* parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    Kind kind() const { return m_kind; }
    bool isRequired() const { return m_isRequired; }
    bool hasHelper() const { return m_hasHelper; }

private:
    QString m_placeholder;
    Kind m_kind;
    bool m_isRequired;
    bool m_hasHelper;
};
