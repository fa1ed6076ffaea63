#pragma once

#include "Core/Markdown/VorixChatMarkdownCache.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QTextBrowser;
class QTextDocument;
class QUrl;
class QVariant;

// A second renderer of an assistant text: the whole message as one read-only, selectable rich
// text in a plain text view, built by the native text builder (rich blocks for code, quotes,
// tables and display formulas). Parses through the shared cache, rebuilds only when its source,
// identifier or scheme changes, and opens only web and mail links.
class VorixNativeMarkdownRenderer : public QWidget
{
    Q_OBJECT

public:
    explicit VorixNativeMarkdownRenderer(const QString& source = {}, const QString& messageID = {},
        VorixColorScheme scheme = VorixColorScheme::dark, QWidget* parent = nullptr);
    ~VorixNativeMarkdownRenderer() override;

    void setContent(const QString& source, const QString& messageID, VorixColorScheme scheme);

    // The height the text needs at a width, rounded up to a whole pixel; nothing for a width
    // that is not a finite number above 0.
    std::optional<int> measuredHeight(qreal width) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    QTextBrowser* textView() const { return m_textView; }
    int buildCount() const { return m_buildCount; }

    static std::optional<QUrl> markdownLinkURL(const QVariant& link);
    // Opens a web or mail link with the desktop's handler; false for anything else.
    static bool openMarkdownLink(const QVariant& link);

Q_SIGNALS:
    void linkActivated(const QUrl& url, bool opened);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyContent();

    QString m_source;
    QString m_messageID;
    VorixColorScheme m_scheme;
    std::optional<QString> m_lastSource;
    QString m_lastMessageID;
    std::optional<VorixColorScheme> m_lastScheme;
    std::unique_ptr<QTextDocument> m_document;
    QTextBrowser* m_textView;
    int m_buildCount = 0;
};
