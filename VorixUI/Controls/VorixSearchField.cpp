/*
 * Wraps a line edit and a symbol in one row and paints the field's frame around them. The inner
 * edit holds the text, the placeholder and the keyboard focus, and the outer widget keeps no copy
 * of them. User edits pass from the edit's textEdited signal straight to the signal of the same
 * name here.
 */
#include "VorixSearchField.h"

#include "VorixAccessibleText.h"

#include "VorixFieldFrame.h"
#include "VorixFocusRing.h"
#include "VorixLineField.h"
#include "VorixSymbolView.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

using VorixTheme::ColorRole;

namespace {
constexpr int searchFieldHeight = 32;
} // namespace

VorixSearchField::VorixSearchField(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(searchFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    auto* icon
        = new VorixSymbolView(QStringLiteral("magnifyingglass"), 12, ColorRole::textSubtle, this);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    m_edit = new VorixLineField(this);
    m_edit->setFrame(false);
    m_edit->setFont(VorixFont::system(13));
    // Writes to m_edit, so it can run only once the edit exists.
    setPlaceholder(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, VorixTheme::color(ColorRole::text));
    m_edit->setPalette(p);
    // The edit draws neither background nor border, so the frame painted by the parent shows
    // through.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    row->addWidget(m_edit, 1);
    VorixFocusRing::bindField(this, m_edit);

    // QLineEdit emits textEdited for the user's edits but not for setText, so a text set by the
    // owner is not reported back.
    connect(m_edit, &QLineEdit::textEdited, this, &VorixSearchField::textEdited);
}

QString VorixSearchField::text() const { return m_edit->text(); }

void VorixSearchField::setText(const QString& text)
{
    // Setting an equal text again would move the cursor to the end, so an owner that answers
    // textEdited with setText leaves the caret where the user is typing.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

QString VorixSearchField::placeholder() const { return m_edit->placeholderText(); }

void VorixSearchField::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
    VorixAccessibleText::nameField(m_edit, placeholder);
}

QSize VorixSearchField::sizeHint() const { return { 240, searchFieldHeight }; }

void VorixSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    VorixFieldFrame::paint(painter, rect(), m_edit->hasFocus());
}
