#pragma once

class QMimeData;
class QString;
class QUrl;

namespace VorixMarkdown {

// Links in model text may name any scheme (file:, custom handlers). Only web and mail links are
// ever opened; others do nothing.
bool isOpenableLink(const QUrl& url);
bool isOpenableLink(const QString& link);

// The address to hand to the desktop for an openable link: a mail link keeps only its address and
// its subject, body, cc and bcc (and no fragment), so a link from model text cannot make a mail
// client attach a file or set any other header; other links as they are.
QUrl linkToOpen(const QUrl& url);

// The clipboard contents for a code block's copy control: the code as plain text and, beside it,
// as escaped HTML in a preformatted element. The caller owns the result.
QMimeData* codeClipboardData(const QString& code);

} // namespace VorixMarkdown
