// The code block's copy label, from the text tables. A file of its own: the markdown fuzzer builds
// the block objects without the tables and brings a label of its own.
#include "MarkdownTextObjects.h"

#include "Core/L10n/VorixL10n.h"

QString MarkdownTextObjects::copyText(bool copied)
{
    return VorixL10n::text(copied ? VorixL10n::Key::chatCodeCopied : VorixL10n::Key::chatCodeCopy);
}
