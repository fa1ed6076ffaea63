/*
 * Paints the field frame on the outer widget and lays a frameless line editor over it, with the
 * secure flag fixing echo mode and input hints at construction.
 */
#include "VaultTextField.h"

#include "VorixUI/Controls/VorixFieldFrame.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

VaultTextField::VaultTextField(bool secure, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    m_edit = new VorixLineField(this);
    m_edit->setFrame(false);
    m_edit->setFont(VorixFont::system(13));
    QPalette palette = m_edit->palette();
    // A transparent base lets the frame painted by this widget show through the editor.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, VorixTheme::color(VorixTheme::ColorRole::text));
    palette.setColor(
        QPalette::PlaceholderText, VorixTheme::color(VorixTheme::ColorRole::textSubtle));
    m_edit->setPalette(palette);
    if (secure) {
        // In Password mode QLineEdit also refuses copy and cut; the hints below only advise the
        // input method.
        m_edit->setEchoMode(QLineEdit::Password);
        // Nothing typed here may reach the clipboard or an input method's history.
        m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
            | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    } else {
        m_edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    }
    layout->addWidget(m_edit);
    VorixFocusRing::bindField(this, m_edit);
}

void VaultTextField::setPlaceholder(const QString& text)
{
    m_edit->setPlaceholderText(text);
    // Gives assistive tools a name for the field that stays once typed text hides the placeholder.
    m_edit->setAccessibleName(text);
}

void VaultTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    VorixFieldFrame::paint(painter, rect(), m_edit->hasFocus());
}
