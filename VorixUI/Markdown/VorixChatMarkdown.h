#pragma once

#include "Core/Markdown/VorixChatMarkdownCache.h"

#include <QString>
#include <QWidget>

#include <memory>

class ChatMarkdownDocument;
class QTimer;
class QUrl;

// One assistant text shown as formatted markdown: headings, lists, quotes, tables, code blocks
// with a copy control and sideways scrolling, formulas. The text is selectable across the whole
// message and copied with formulas and code as their sources. It parses through the shared parse
// cache and rebuilds only when its source, identifier or colour scheme changes; a text that
// changes faster than a frame (a streaming reply) is rebuilt at most once per frame.
class VorixChatMarkdown : public QWidget
{
    Q_OBJECT

public:
    explicit VorixChatMarkdown(const QString& source = {}, const QString& messageID = {},
        VorixColorScheme scheme = VorixColorScheme::dark, QWidget* parent = nullptr);
    ~VorixChatMarkdown() override;

    // Shows new inputs; equal inputs change nothing.
    void setContent(const QString& source, const QString& messageID, VorixColorScheme scheme);
    QString source() const { return m_source; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QString selectedText() const;
    void selectAll();
    // How often the document was built (for tests of the rebuild rule).
    int buildCount() const { return m_buildCount; }
    const ChatMarkdownDocument* document() const { return m_document.get(); }

Q_SIGNALS:
    // A link was clicked; it has been opened only when it is a web or mail link.
    void linkActivated(const QUrl& url, bool opened);
    void codeCopied(int codeBlock);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuild();
    void copyCode(int index);
    void copySelection() const;

    QString m_source;
    QString m_messageID;
    VorixColorScheme m_scheme;
    bool m_pending = false;
    int m_buildCount = 0;
    mutable int m_heightBuild = -1;
    mutable int m_heightWidth = -1;
    mutable int m_height = 0;
    std::unique_ptr<ChatMarkdownDocument> m_document;
    VorixColorScheme m_documentScheme = VorixColorScheme::unspecified;
    QString m_documentMessageID;
    QTimer* m_frameTimer;
    int m_anchor = -1;
    int m_focus = -1;
    bool m_dragging = false;
    QPoint m_pressPos;
    int m_hoveredCopy = -1;
    int m_copied = -1;
};
