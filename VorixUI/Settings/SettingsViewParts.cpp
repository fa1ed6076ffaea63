/*
 * Builds the small widgets the sections share, each with its look already set, so that a caller
 * only places it. An error line starts hidden, and showError() then drives its text and its
 * visibility together.
 */
#include "VorixUI/Settings/SettingsViewParts.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QFrame>

namespace SettingsViewParts {

VorixLabel* label(
    const QString& text, const QFont& font, VorixTheme::ColorRole role, QWidget* parent)
{
    auto* result = new VorixLabel(text, font, role, parent);
    // Text holding something like "<b>" is shown as typed, where Qt's automatic detection could
    // render it as rich text.
    result->setTextFormat(Qt::PlainText);
    return result;
}

QFrame* divider(QWidget* parent, VorixTheme::ColorRole role)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(role));
    line->setPalette(palette);
    return line;
}

VorixLabel* errorLine(QWidget* parent, Qt::Alignment alignment)
{
    auto* line = label(QString(), VorixFont::system(11), VorixTheme::ColorRole::danger, parent);
    line->setObjectName(QStringLiteral("settingsErrorLine"));
    line->setWordWrap(true);
    line->setAlignment(alignment | Qt::AlignTop);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

void showError(VorixLabel* line, const std::optional<QString>& error)
{
    // An empty error counts as none, and the text is cleared too, so a hidden line keeps no old
    // message.
    const bool shown = error && !error->isEmpty();
    line->setText(shown ? *error : QString());
    line->setVisible(shown);
}

} // namespace SettingsViewParts
