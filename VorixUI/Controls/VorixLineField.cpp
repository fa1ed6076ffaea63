#include "VorixLineField.h"

#include "VorixAnnouncer.h"
#include "VorixLabel.h"

#include "Core/L10n/VorixL10n.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QValidator>

#include <limits>

// Takes any text within the bound. A longer one (which reaches it only where the field's own
// handlers did not see the change first: QLineEdit::setText or insert called through a QLineEdit)
// is given back as the field's last accepted text, which Qt then keeps instead: it checks the
// text before it lays it out.
class VorixLineField::Bound : public QValidator
{
public:
    explicit Bound(VorixLineField* field)
        : QValidator(field)
        , m_field(field)
    {
    }

    State validate(QString& input, int& position) const override
    {
        if (input.size() <= lengthLimit)
            return Acceptable;
        input = m_field->m_accepted;
        position = int(input.size());
        m_field->sayRefused();
        return Acceptable;
    }

private:
    VorixLineField* m_field;
};

VorixLineField::VorixLineField(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new Bound(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { m_accepted = text; });
}

// The limit is raised before the text goes in, which Qt's constructor with a text would cut.
VorixLineField::VorixLineField(const QString& text, QWidget* parent)
    : VorixLineField(parent)
{
    setText(text);
}

void VorixLineField::setText(const QString& text)
{
    if (text.size() > lengthLimit) {
        sayRefused();
        return;
    }
    QLineEdit::setText(text);
}

bool VorixLineField::admits(qsizetype inserted, bool replacing)
{
    const qsizetype kept = text().size() - (replacing ? selectedText().size() : 0);
    if (inserted <= lengthLimit - kept)
        return true;
    sayRefused();
    return false;
}

void VorixLineField::sayRefused()
{
    m_refusalNotice = VorixL10n::text(VorixL10n::Key::commonFieldTooLong,
        { { u"max", QLocale().toString(lengthLimit) } });
    VorixAnnouncer::announce(this, m_refusalNotice);
    if (!isVisible())
        return;
    // Under the field, as a tip looks, but not gone at the next key (a paste by key ends with
    // one): it stays until the field is left or changed, or for a few seconds.
    if (!m_notice) {
        m_notice = new VorixLabel(QString(), QToolTip::font(), VorixTheme::ColorRole::text, this);
        m_notice->setObjectName(QStringLiteral("lineFieldRefusal"));
        m_notice->setWindowFlags(Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        m_notice->setPalette(QToolTip::palette());
        m_notice->setColor(QToolTip::palette().color(QPalette::ToolTipText));
        m_notice->setForegroundRole(QPalette::ToolTipText);
        m_notice->setBackgroundRole(QPalette::ToolTipBase);
        m_notice->setAutoFillBackground(true);
        m_notice->setWordWrap(true);
        m_notice->setMargin(
            1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, m_notice));
        m_noticeTimer = new QTimer(this);
        m_noticeTimer->setSingleShot(true);
        connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
        // A new text hides it; the text the field keeps, given back to it, does not.
        connect(this, &QLineEdit::textChanged, m_notice, [this](const QString& text) {
            if (text != m_noticeFor)
                m_notice->hide();
        });
    }
    m_noticeFor = m_accepted;
    m_notice->setText(m_refusalNotice);
    const int width = std::max(this->width(), 240);
    m_notice->setFixedWidth(width);
    m_notice->setFixedHeight(m_notice->heightForWidth(width));
    m_notice->move(mapToGlobal(QPoint(0, height() + 2)));
    m_notice->show();
    m_noticeTimer->start(noticeMilliseconds);
}

void VorixLineField::focusOutEvent(QFocusEvent* event)
{
    if (m_notice && event->reason() != Qt::PopupFocusReason)
        m_notice->hide();
    QLineEdit::focusOutEvent(event);
}

void VorixLineField::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly()) {
        if (event->matches(QKeySequence::Paste)
            && !admits(QGuiApplication::clipboard()->text().size())) {
            event->accept();
            return;
        }
        if (!event->text().isEmpty() && event->text().at(0).isPrint()
            && !admits(event->text().size())) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void VorixLineField::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection where the platform has one.
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()
        && !admits(QGuiApplication::clipboard()->text(QClipboard::Selection).size(), false)) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

QAction* VorixLineField::pasteActionOf(const QMenu* menu)
{
    // QLineEdit names it only by its text, translated as Qt translates it.
    const QString paste = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions())
        if (action->text() == paste || action->text().startsWith(paste + u'\t'))
            return action;
    return nullptr;
}

void VorixLineField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    // Its Paste goes through the bound, as the key does.
    if (QAction* pasteAction = pasteActionOf(menu)) {
        disconnect(pasteAction, &QAction::triggered, this, nullptr);
        connect(pasteAction, &QAction::triggered, this, [this] {
            if (admits(QGuiApplication::clipboard()->text().size()))
                paste();
        });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void VorixLineField::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!isReadOnly() && data && data->hasText() && !admits(data->text().size(), false)) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void VorixLineField::inputMethodEvent(QInputMethodEvent* event)
{
    if (!isReadOnly() && !admits(event->commitString().size())) {
        // What was being composed goes, and nothing is committed.
        QInputMethodEvent cleared;
        QLineEdit::inputMethodEvent(&cleared);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}
