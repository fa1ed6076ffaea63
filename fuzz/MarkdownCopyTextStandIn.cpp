// The markdown fuzzer draws code blocks without the text tables: their copy label is a fixed one.
#include "VorixUI/Markdown/MarkdownTextObjects.h"

QString MarkdownTextObjects::copyText(bool copied)
{
    return copied ? QStringLiteral("Copied") : QStringLiteral("Copy");
}
