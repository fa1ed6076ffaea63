#pragma once

#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "Core/Markdown/VorixMarkdownBlockPartition.h"

#include <QObject>
#include <QTextObjectInterface>

#include <memory>
#include <vector>

class ChatMarkdownDocument;

// The embedded blocks of the native text path: code blocks, quotes, tables and lone display
// formulas are drawn by the chat renderer itself, so they look as they do in the transcript;
// thematic breaks are a one-pixel line across the text. One handler per document owns them.
class VorixRichBlockAttachment : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 2;
    static constexpr int indexProperty = QTextFormat::UserProperty + 2;
    static constexpr qreal minimumWidth = 240;

    explicit VorixRichBlockAttachment(QObject* parent = nullptr);
    ~VorixRichBlockAttachment() override;

    // Adds a rich block showing `content` (one top-level block) or, without content, a rule;
    // returns the index the object character's format carries.
    int addBlock(
        std::shared_ptr<const VorixMarkdown::ParsedMarkdown> content, VorixColorScheme scheme);
    int addThematicBreak();
    int count() const;
    // The chat document of a rich block (null for a rule), laid out at the width last given.
    const ChatMarkdownDocument* blockDocument(int index) const;

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
        const QTextFormat& format) override;

    // A quick height for a block of runs at a width, from counts alone (lines of code, rows of a
    // table, characters of a quote), for sizing before anything is laid out.
    static qreal estimatedHeight(
        const std::vector<VorixMarkdown::Run>& runs, int lower, int upper, qreal width);

private:
    struct Item;
    std::vector<std::unique_ptr<Item>> m_items;
};
