#pragma once

#include "VorixUI/Markdown/ChatMarkdownDocument.h"

#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QTextObjectInterface>

#include <memory>
#include <vector>

namespace VorixMath {
class MathFormula;
}

// What stands in a message's text as one object character: a formula, a code block, a rule.
struct MarkdownEmbeddedObject
{
    enum class Kind { Math, Code, Rule };
    Kind kind = Kind::Math;
    QString source; // the formula's source or the block's code
    QString language;
    bool display = false;
    std::shared_ptr<const VorixMath::MathFormula> formula; // null: the source is shown instead
    QFont font; // the font of the text around a formula; the code face for the fallback
    int position = -1; // document position of the object character
    int codeIndex = -1;
    int lineCount = 1;
    qreal scroll = 0; // sideways offset of a code block
    mutable qreal contentWidth = 0; // widest code line with its padding; 0 until first asked
    // Made with placeholders for emoji not measured yet: good until they are (the measuring
    // generation it was made in), then made again.
    mutable bool contentWidthProvisional = false;
    mutable quint64 contentWidthGeneration = 0;
    // A code block (or a paragraph shown as written) cut between pieces of a long text: it goes
    // on above (no header) or below.
    bool openTop = false;
    bool openBottom = false;
    mutable QSizeF size; // as last laid out
    mutable qreal padTop = 0; // room above an inline formula that keeps it on the baseline
};

// Sizes and paints the embedded objects of one document. The document owns it; it reads the
// objects and the caller's draw state through the pointers it is given.
class QPainterPath;

class MarkdownTextObjects : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 1;

    MarkdownTextObjects(const std::vector<MarkdownEmbeddedObject>* objects,
        const VorixChatStructuredTextStyle* style, QObject* parent);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
        const QTextFormat& format) override;

    // Geometry of a code block, relative to its object's top-left.
    static qreal codeHeaderHeight(const VorixChatStructuredTextStyle& style);
    static qreal codeLineHeight(const VorixChatStructuredTextStyle& style);
    static QRectF copyButtonRect(const VorixChatStructuredTextStyle& style, qreal blockWidth);
    // The width a code block's lines want, measured when first asked (a paint, a sideways
    // scroll) rather than at layout: measuring shapes every line, and most blocks of a long
    // reply are never seen.
    static qreal codeContentWidth(
        const VorixChatStructuredTextStyle& style, const MarkdownEmbeddedObject& object);
    static QString copyText(bool copied);
    // The object whose character stands at a document position. Objects are known by where
    // they stand, not by a number in their format: objects that look alike then share one
    // format, which the text layout resolves (its font above all) once instead of per object.
    // The objects are kept in document order.
    static const MarkdownEmbeddedObject* objectAt(
        const std::vector<MarkdownEmbeddedObject>& objects, int position);

    const ChatMarkdownDocument::DrawState* state = nullptr;

private:
    void drawCode(QPainter* painter, const QRectF& rect, const MarkdownEmbeddedObject& object);
    // The strip with the language and the copy control.
    void drawCodeHeader(QPainter* painter, const QRectF& rect, const MarkdownEmbeddedObject& object,
        const QPainterPath& outline);
    void drawMath(QPainter* painter, const QRectF& rect, const MarkdownEmbeddedObject& object,
        const QColor& color);

    const std::vector<MarkdownEmbeddedObject>* m_objects;
    const VorixChatStructuredTextStyle* m_style;
};
