#include "VorixLineField.h"

#include <limits>

VorixLineField::VorixLineField(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

// The limit is raised before the text goes in, which Qt's constructor with a text would cut.
VorixLineField::VorixLineField(const QString& text, QWidget* parent)
    : VorixLineField(parent)
{
    setText(text);
}
