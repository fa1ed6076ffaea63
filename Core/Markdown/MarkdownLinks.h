#pragma once

class QMimeData;
class QString;
class QUrl;

namespace VorixMarkdown {

// Links in model text may name any scheme (file:, custom handlers). Only web and mail links are
// ever opened; others do nothing.
bool isOpenableLink(const QUrl& url);
bool isOpenableLink(const QString& link);

// The clipboard contents for a code block's copy control: the code as plain text and, beside it,
// as escaped HTML in a preformatted element. The caller owns the result.
QMimeData* codeClipboardData(const QString& code);

} // namespace VorixMarkdown
