/*
 * Shows a message in a text view that is always as tall as its text and never scrolls by itself.
 * New inputs pass through applyContent(), which parses them, builds a document and hands it to the
 * view only when something has changed. This widget owns the document and the view merely points
 * to it, so the order in which they are swapped and destroyed matters. Height queries lay out that
 * same document at the width asked for, then restore the shown width.
 */
#include "VorixNativeMarkdownRenderer.h"

#include "Core/Markdown/MarkdownLinks.h"
#include "VorixUI/Markdown/VorixMarkdownAttributedStringBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The text view never fetches anything a document might name.
class ReadOnlyTextView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

VorixNativeMarkdownRenderer::VorixNativeMarkdownRenderer(
    const QString& source, const QString& messageID, VorixColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_messageID(messageID)
    , m_scheme(scheme)
    , m_textView(new ReadOnlyTextView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    m_textView->setReadOnly(true);
    // Left on, the browser would navigate to a clicked link itself and replace the message.
    // anchorClicked is still emitted.
    m_textView->setOpenLinks(false);
    m_textView->setOpenExternalLinks(false);
    m_textView->setUndoRedoEnabled(false);
    m_textView->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    m_textView->setFrameShape(QFrame::NoFrame);
    // The layout gives the view its full text height through heightForWidth(), so scroll bars
    // would only take up space.
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAutoFillBackground(false);
    m_textView->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    // The link is opened while the signal's arguments are evaluated, so receivers run after the
    // attempt and learn its result.
    connect(m_textView, &QTextBrowser::anchorClicked, this,
        [this](const QUrl& url) { Q_EMIT linkActivated(url, openMarkdownLink(url)); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Runs last because it needs the view. m_lastSource is still unset, so a document is built
    // even for an empty source, and the height methods can rely on m_document.
    applyContent();
}

// Members are destroyed before QWidget deletes its children, so the view outlives m_document.
VorixNativeMarkdownRenderer::~VorixNativeMarkdownRenderer()
{
    // The view must let go of the document before the document goes.
    m_textView->setDocument(nullptr);
}

void VorixNativeMarkdownRenderer::setContent(
    const QString& source, const QString& messageID, VorixColorScheme scheme)
{
    m_source = source;
    m_messageID = messageID;
    m_scheme = scheme;
    applyContent();
}

void VorixNativeMarkdownRenderer::applyContent()
{
    if (m_lastSource && *m_lastSource == m_source && m_lastMessageID == m_messageID && m_lastScheme
        && *m_lastScheme == m_scheme)
        return;
    auto parsed = VorixChatMarkdownCachedParser::parse(m_source, m_messageID, m_scheme);
    std::unique_ptr<QTextDocument> document;
    if (parsed) {
        document = VorixMarkdownAttributedStringBuilder::build(
            parsed, VorixMarkdownAttributedStringBuilder::BuildEnvironment { m_scheme });
    } else {
        // A text the parser gives up on is shown as it is.
        document = std::make_unique<QTextDocument>();
        document->setDocumentMargin(0);
        QTextCursor cursor(document.get());
        cursor.insertText(m_source, VorixMarkdownAttributedStringBuilder::baseAttributes(m_scheme));
    }
    // The view moves to the new document first, because the assignment below destroys the one it
    // was showing.
    m_textView->setDocument(document.get());
    m_document = std::move(document);
    m_lastSource = m_source;
    m_lastMessageID = m_messageID;
    m_lastScheme = m_scheme;
    ++m_buildCount;
    // The height depends on the text, so the parent layout has to ask for it again.
    updateGeometry();
}

// Although const, this changes the text width of the document on screen; a caller that only
// measures has to put it back, as heightForWidth() does.
std::optional<int> VorixNativeMarkdownRenderer::measuredHeight(qreal width) const
{
    if (!std::isfinite(width) || width <= 0)
        return std::nullopt;
    m_document->setTextWidth(width);
    return int(std::ceil(m_document->documentLayout()->documentSize().height()));
}

bool VorixNativeMarkdownRenderer::hasHeightForWidth() const { return true; }

int VorixNativeMarkdownRenderer::heightForWidth(int width) const
{
    const int height = measuredHeight(width).value_or(0);
    // With the widget 500 wide and a query for 300, the text is laid out at 300, measured, and
    // returned to 500 so that painting is not affected.
    if (this->width() > 0)
        m_document->setTextWidth(this->width());
    return height;
}

QSize VorixNativeMarkdownRenderer::sizeHint() const
{
    // Before the widget has a width, 600 pixels stand in for it.
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

void VorixNativeMarkdownRenderer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_document->setTextWidth(width());
}

// A QUrl is taken as it is. A string must parse strictly and name a scheme, so "page.html" gives
// nothing.
std::optional<QUrl> VorixNativeMarkdownRenderer::markdownLinkURL(const QVariant& link)
{
    if (link.metaType() == QMetaType::fromType<QUrl>())
        return link.toUrl();
    if (link.metaType() == QMetaType::fromType<QString>()) {
        const QUrl url(link.toString(), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return std::nullopt;
}

bool VorixNativeMarkdownRenderer::openMarkdownLink(const QVariant& link)
{
    const auto url = markdownLinkURL(link);
    if (!url || !VorixMarkdown::isOpenableLink(*url))
        return false;
    QDesktopServices::openUrl(VorixMarkdown::linkToOpen(*url));
    return true;
}
