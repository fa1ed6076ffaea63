#include "ComposerTextInput.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <cmath>

using Role = VorixTheme::ColorRole;

ComposerTextInput::ComposerTextInput(QWidget* parent)
    : PlainTextField(parent)
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setFont(VorixFont::system(int(m_metrics.pointSize)));
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, VorixTheme::color(Role::text));
    colors.setColor(QPalette::PlaceholderText, VorixTheme::color(Role::textMuted));
    setPalette(colors);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, int(m_metrics.verticalInset), 0, int(m_metrics.verticalInset));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        measure();
        if (!m_settingDraft)
            Q_EMIT draftEdited(draft());
    });
    QTimer::singleShot(0, this, &ComposerTextInput::measure);
}

void ComposerTextInput::setMetrics(const ComposerLineMetrics& metrics)
{
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    setFont(VorixFont::system(int(metrics.pointSize)));
    const int inset = int(metrics.verticalInset);
    setViewportMargins(0, inset, 0, inset);
    measure();
}

QString ComposerTextInput::draft() const { return textOf(this); }

void ComposerTextInput::setDraft(const QString& text)
{
    if (draft().normalized(QString::NormalizationForm_C)
        == text.normalized(QString::NormalizationForm_C))
        return;
    m_settingDraft = true;
    setText(text);
    m_settingDraft = false;
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    QTimer::singleShot(0, this, &ComposerTextInput::measure);
}

void ComposerTextInput::measure()
{
    // The field is never taller than its line limit, so the text is measured only that far, one
    // paragraph after the other: the field lays out only the paragraphs it shows, and a pasted
    // log of a megabyte is not laid out whole at every change.
    const qreal limit = m_metrics.maximumHeight();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && height <= limit;
         block = block.next())
        height += layout->blockBoundingRect(block).height();
    const qreal text = std::ceil(height);
    const qreal measured = text + 2 * std::max<qreal>(0, m_metrics.verticalInset);
    // Rounding noise does not resize the field.
    if (std::abs(measured - m_measured) <= 0.5)
        return;
    m_measured = measured;
    setFixedHeight(int(std::ceil(m_metrics.height(m_measured))));
    updateGeometry();
}

QSize ComposerTextInput::sizeHint() const
{
    return { 200, int(std::ceil(m_metrics.height(m_measured))) };
}

QSize ComposerTextInput::minimumSizeHint() const
{
    return { 60, int(std::ceil(m_metrics.minimumHeight())) };
}

void ComposerTextInput::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    measure();
}

void ComposerTextInput::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // While an input method composes, Return belongs to it (it confirms the composition); one
    // that still reaches the field neither sends nor breaks the line.
    if (isReturn && m_composing)
        return;
    if (isReturn) {
        if (event->modifiers().testFlag(Qt::ShiftModifier)) {
            insertText(QStringLiteral("\n"));
            return;
        }
        Q_EMIT submitted();
        return;
    }
    const bool paste = event->matches(QKeySequence::Paste)
        || (event->key() == Qt::Key_V
            && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier));
    if (paste && !event->modifiers().testFlag(Qt::AltModifier)) {
        // Holding the keys does not attach the image again with every repeat.
        if (event->isAutoRepeat() && m_imagePaste)
            return;
        if (m_imagePaste && hasFocus() && m_imagePaste())
            return;
        QPlainTextEdit::paste();
        return;
    }
    PlainTextField::keyPressEvent(event);
}

void ComposerTextInput::inputMethodEvent(QInputMethodEvent* event)
{
    m_composing = !event->preeditString().isEmpty();
    PlainTextField::inputMethodEvent(event);
}

void ComposerTextInput::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void ComposerTextInput::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

bool ComposerTextInput::canInsertFromMimeData(const QMimeData* source) const
{
    // Images and files belong to the composer's attachments, never to the text.
    if (source->hasImage() || source->hasUrls())
        return false;
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void ComposerTextInput::insertFromMimeData(const QMimeData* source)
{
    PlainTextField::insertFromMimeData(source);
}
