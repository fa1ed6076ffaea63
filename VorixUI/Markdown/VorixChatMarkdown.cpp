/*
 * Shows one markdown message as a widget and turns mouse, wheel and key events into selection,
 * copying, link opening and sideways scrolling. A changed source goes through the cached parser
 * into a laid-out document, at most about once per frame, and painting, hit testing and text
 * extraction all ask that document. The constructor builds it before returning, so the handlers
 * use it without a null check. Selection is a pair of document positions, with -1 for none, and is
 * dropped at each rebuild because positions belong to one build of the text.
 */
#include "VorixChatMarkdown.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/Markdown/MarkdownLinks.h"
#include "VorixUI/Controls/LinkOpening.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace {
// Milliseconds. The interval bounds how often a fast-growing message is parsed and laid out again.
constexpr int frameInterval = 16;
constexpr int copiedFeedback = 1400;
} // namespace

VorixChatMarkdown::VorixChatMarkdown(
    const QString& source, const QString& messageID, VorixColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_messageID(messageID)
    , m_scheme(scheme)
    , m_frameTimer(new QTimer(this))
{
    // Without tracking, move events arrive only while a button is held, and the hover state of
    // copy controls and links would not follow the pointer.
    setMouseTracking(true);
    // A click gives the widget the keyboard focus it needs for the copy and select-all keys to
    // reach keyPressEvent().
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setInterval(frameInterval);
    // Closes a frame. If changes waited, they are built together and a new frame starts; if none
    // did, the timer stays idle and the next change is shown at once. With changes at 0, 5 and 10
    // ms, the first is built immediately and the other two become one build at about 16 ms, from
    // the latest source.
    connect(m_frameTimer, &QTimer::timeout, this, [this] {
        if (!m_pending)
            return;
        rebuild();
        m_frameTimer->start();
    });
    rebuild();
}

VorixChatMarkdown::~VorixChatMarkdown() = default;

void VorixChatMarkdown::setContent(
    const QString& source, const QString& messageID, VorixColorScheme scheme)
{
    // Repeated calls with the same values must stop here, or each would cost a rebuild and clear
    // the reader's selection.
    if (source == m_source && messageID == m_messageID && scheme == m_scheme)
        return;
    m_source = source;
    m_messageID = messageID;
    m_scheme = scheme;
    // The first change of a frame is shown at once; later ones wait for the frame's end.
    if (m_frameTimer->isActive()) {
        m_pending = true;
        return;
    }
    rebuild();
    m_frameTimer->start();
}

void VorixChatMarkdown::rebuild()
{
    m_pending = false;
    auto parsed = VorixChatMarkdownCachedParser::parse(m_source, m_messageID, m_scheme);
    // A failed parse shows nothing, and is tried again with the next change. A new version of the
    // same message (a streaming reply) keeps the blocks that did not change.
    if (m_document && m_documentScheme == m_scheme && m_documentMessageID == m_messageID) {
        // Updating in place is only for the same message in the same scheme. A new scheme needs a
        // new document, since the style is handed over only at construction.
        m_document->update(std::move(parsed));
    } else {
        m_document = std::make_unique<ChatMarkdownDocument>(
            std::move(parsed), VorixChatStructuredTextStyle::init());
        m_documentScheme = m_scheme;
        m_documentMessageID = m_messageID;
    }
    if (width() > 0)
        m_document->setWidth(width());
    ++m_buildCount;
    // Forgets the cached height, so that the geometry update below leads to a fresh measurement of
    // the new content.
    m_heightBuild = -1;
    // Screen readers read the message as its plain text, formulas and code as their sources.
    setAccessibleName(m_document->plainText());
    m_anchor = m_focus = -1;
    m_hoveredCopy = -1;
    updateGeometry();
    update();
}

bool VorixChatMarkdown::hasHeightForWidth() const { return true; }

// Measures by laying out the one shared document at the asked width, then puts the widget's own
// width back so that painting and hit tests keep matching what is on screen. Asked for 400 while
// 600 wide, it lays out at 400, reads the height and returns to 600.
int VorixChatMarkdown::heightForWidth(int width) const
{
    // Layouts ask again and again for the same widths; each answer costs a full layout.
    if (m_heightBuild == m_buildCount && m_heightWidth == width)
        return m_height;
    m_document->setWidth(width);
    const int height = int(m_document->height());
    if (this->width() > 0 && this->width() != width)
        m_document->setWidth(this->width());
    m_heightBuild = m_buildCount;
    m_heightWidth = width;
    m_height = height;
    return height;
}

QSize VorixChatMarkdown::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

QSize VorixChatMarkdown::minimumSizeHint() const { return QSize(120, 0); }

void VorixChatMarkdown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_document->setWidth(width());
}

void VorixChatMarkdown::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    ChatMarkdownDocument::DrawState state;
    state.selectionStart = m_anchor;
    state.selectionEnd = m_focus;
    state.hoveredCopyButton = m_hoveredCopy;
    state.copiedCodeBlock = m_copied;
    m_document->draw(&painter, event->rect(), state);
}

void VorixChatMarkdown::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Stored before the early return below, because the release measures its distance from here
    // for copy controls too.
    m_pressPos = event->position().toPoint();
    const auto hit = m_document->hitTest(event->position());
    if (hit.kind == ChatMarkdownDocument::Hit::Kind::CopyButton)
        return;
    m_anchor = m_focus = m_document->positionAt(event->position());
    m_dragging = true;
    update();
}

void VorixChatMarkdown::mouseMoveEvent(QMouseEvent* event)
{
    // During a drag only the selection's moving end changes; hover, tooltip and cursor wait until
    // the button is up.
    if (m_dragging) {
        m_focus = m_document->positionAt(event->position());
        update();
        return;
    }
    const auto hit = m_document->hitTest(event->position());
    const int hovered
        = hit.kind == ChatMarkdownDocument::Hit::Kind::CopyButton ? hit.codeBlock : -1;
    if (hovered != m_hoveredCopy) {
        m_hoveredCopy = hovered;
        setToolTip(hovered >= 0 ? VorixL10n::text(VorixL10n::Key::chatCodeCopyName) : QString());
        update();
    }
    const bool pointing = hit.kind == ChatMarkdownDocument::Hit::Kind::CopyButton
        || hit.kind == ChatMarkdownDocument::Hit::Kind::Link;
    setCursor(pointing ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void VorixChatMarkdown::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    // Movement is the sum of both axes: with a drag distance of 10, moving 6 across and 3 down is
    // still a click, while 6 and 4 is a drag, which leaves the selection as it is.
    const bool click = (event->position().toPoint() - m_pressPos).manhattanLength()
        < QApplication::startDragDistance();
    if (!click)
        return;
    const auto hit = m_document->hitTest(event->position());
    if (hit.kind == ChatMarkdownDocument::Hit::Kind::CopyButton) {
        copyCode(hit.codeBlock);
        return;
    }
    if (hit.kind == ChatMarkdownDocument::Hit::Kind::Link) {
        const QUrl url(hit.link);
        const bool openable = VorixMarkdown::isOpenableLink(url);
        if (openable)
            LinkOpening::open(VorixMarkdown::linkToOpen(url), this);
        // Emitted for refused links as well, with the flag telling listeners whether the link was
        // opened here.
        Q_EMIT linkActivated(url, openable);
    }
    m_anchor = m_focus = -1;
    update();
}

void VorixChatMarkdown::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto [from, to] = m_document->wordAt(m_document->positionAt(event->position()));
    m_anchor = from;
    m_focus = to;
    m_dragging = false;
    update();
}

void VorixChatMarkdown::wheelEvent(QWheelEvent* event)
{
    const auto hit = m_document->hitTest(event->position());
    if (hit.codeBlock >= 0) {
        // Sideways movement (or shift with the wheel) scrolls a code block; vertical movement
        // goes on to the transcript.
        QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 3 : event->pixelDelta();
        // The offset grows as content moves left, hence the sign. A device without pixel deltas
        // gives 120 per usual wheel notch, which becomes 40 pixels.
        qreal dx = -delta.x();
        if (event->modifiers() & Qt::ShiftModifier && dx == 0)
            dx = -delta.y();
        // A block that cannot move further returns false, and the event is then passed on to the
        // parent.
        if (dx != 0 && m_document->scrollCodeBlock(hit.codeBlock, dx)) {
            update();
            event->accept();
            return;
        }
    }
    event->ignore();
}

void VorixChatMarkdown::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VorixChatMarkdown::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_hoveredCopy >= 0) {
        m_hoveredCopy = -1;
        update();
    }
}

QString VorixChatMarkdown::selectedText() const
{
    if (m_anchor < 0 || m_focus < 0 || m_anchor == m_focus)
        return {};
    return m_document->plainText(m_anchor, m_focus);
}

void VorixChatMarkdown::selectAll()
{
    m_anchor = 0;
    m_focus = m_document->endPosition();
    update();
}

void VorixChatMarkdown::copySelection() const
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard's present content alone.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void VorixChatMarkdown::copyCode(int index)
{
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(
        VorixMarkdown::codeClipboardData(m_document->codeBlockText(index)));
    m_copied = index;
    update();
    Q_EMIT codeCopied(index);
    // Each press starts its own reset; the first one still ends the feedback 1.4 s after it.
    QTimer::singleShot(copiedFeedback, this, [this] {
        m_copied = -1;
        update();
    });
}
