#pragma once

#include <functional>

class QUrl;
class QWidget;
class VorixStateNotice;

// Opening an address from the application's text (a link in a reply, a markdown view). When no
// browser or mail program takes the address, the user is told in the window itself, with the
// address to select and copy: a log line is not feedback. GUI thread only.
namespace LinkOpening {

// Hands the address to the desktop. When that fails, the window of `from` shows a notice at its
// foot that says so and shows the address; the notice goes after 30 s, or when an address opens.
// Returns whether the address opened.
bool open(const QUrl& url, QWidget* from);

// The notice `window` shows for an address that did not open, or null.
VorixStateNotice* failureNotice(QWidget* window);

// Replaces the desktop's opener (tests); an empty function restores it.
void setOpenerForTesting(std::function<bool(const QUrl&)> opener);

} // namespace LinkOpening
