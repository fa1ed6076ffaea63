#pragma once

#include "ComposerLineMetrics.h"

#include "VorixUI/Controls/PlainTextField.h"

#include <functional>

// The composer's text field: plain text that wraps at the field's width and grows from one line
// to its line limit, then scrolls. Return asks to send and Shift-Return breaks the line; while an
// input method composes, Return belongs to the input method. A placeholder shows while the text is
// empty.
//
// Paste of an image (Ctrl+V, Shift+Insert, Ctrl+Shift+V) is offered to `imagePasteRequested`
// first, once per key press and only while the field has focus: when the owner takes it, the text
// is left alone. Image and file drops are not inserted as text; they go to the composer band.
class ComposerTextInput : public PlainTextField
{
    Q_OBJECT
public:
    explicit ComposerTextInput(QWidget* parent = nullptr);

    void setMetrics(const ComposerLineMetrics& metrics);
    const ComposerLineMetrics& metrics() const { return m_metrics; }
    // Replaces the text only when it differs (under canonical equivalence), so an edit echoed back
    // by the owner does not reset the cursor.
    void setDraft(const QString& text);
    QString draft() const;
    // The last measured height of the text and its insets.
    qreal measuredHeight() const { return m_measured; }
    bool isComposing() const { return m_composing; }

    // Decides whether a paste key press is taken as an image: return true to swallow the press.
    using ImagePasteHandler = std::function<bool()>;
    void setImagePasteHandler(ImagePasteHandler handler) { m_imagePaste = std::move(handler); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();
    void draftEdited(const QString& text);
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void measure();

    ComposerLineMetrics m_metrics;
    qreal m_measured = 0;
    bool m_composing = false;
    bool m_settingDraft = false;
    ImagePasteHandler m_imagePaste;
};
