/*
 * Fills a selectable, read-only text view with as much of a text as ChatRowTexts::plainCopyCut
 * lets through, and shows a muted line below it when that call returns a notice. The constructor
 * settles all that doesn't depend on the text; setContent can be called again and replaces font,
 * colour, text and notice together. The two getters read the widgets back, so the widgets are the
 * only store.
 */
#include "PlainCopyText.h"

#include "ChatRowTexts.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

PlainCopyText::PlainCopyText(QWidget* parent)
    : QWidget(parent)
    , m_text(new QPlainTextEdit(this))
    , m_notice(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_text->setReadOnly(true);
    // Set after setReadOnly, which resets these flags itself; in the other order keyboard
    // selection could be lost.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setUndoRedoEnabled(false);
    // Lines break only at the text's own line breaks, never at the view's width.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setAcceptDrops(false);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_text->document()->setDocumentMargin(0);
    layout->addWidget(m_text);

    QFont noticeFont = VorixFont::monospaced(10);
    noticeFont.setItalic(true);
    m_notice->setFont(noticeFont);
    m_notice->setTextFormat(Qt::PlainText);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, VorixTheme::color(VorixTheme::ColorRole::textMuted));
    m_notice->setPalette(palette);
    m_notice->hide();
    layout->addWidget(m_notice);
}

void PlainCopyText::setContent(const QString& text, FontConfiguration font, const QColor& color)
{
    const ChatRowTexts::PlainCopyCut cut = ChatRowTexts::plainCopyCut(text);
    m_text->setFont(
        font.monospaced ? VorixFont::monospaced(font.size) : VorixFont::system(font.size));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, color);
    m_text->setPalette(palette);
    m_text->setPlainText(cut.shown);
    m_notice->setText(cut.notice.value_or(QString()));
    m_notice->setVisible(cut.notice.has_value());
}

QString PlainCopyText::shownText() const { return m_text->toPlainText(); }

QString PlainCopyText::notice() const
{
    // isHidden() reflects only the label's own hiding, so the answer is right even before the
    // window has been shown, when isVisible() would still be false.
    return m_notice->isHidden() ? QString() : m_notice->text();
}
