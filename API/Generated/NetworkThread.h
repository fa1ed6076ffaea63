#pragma once

class QNetworkAccessManager;
class QThread;

// The thread every backend request runs on. An answer's bytes are read, counted, decoded and
// gathered there (and on the background pool), so however large or slow an answer is, the GUI
// thread only takes the finished result: the fresh memory a large answer fills costs it nothing.
namespace Vorix::NetworkThread {

// Started on first use; it ends with the application.
QThread* thread();

// The access manager of the network thread; called on that thread only.
QNetworkAccessManager* manager();

} // namespace Vorix::NetworkThread
