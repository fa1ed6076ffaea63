#pragma once

class QNetworkAccessManager;
class QThread;

// The thread every backend request runs on. An answer's bytes are read, counted, decoded and
// gathered there (and on the background pool), so however large or slow an answer is, the GUI
// thread only takes the finished result: the fresh memory a large answer fills costs it nothing.
namespace Vorix::NetworkThread {

// Started on first use; it ends with the application.
QThread* thread();

// The access manager of the network thread; called on that thread only. It keeps no cookies.
QNetworkAccessManager* manager();

// The access manager of requests that must not wait behind the others (the health check): its
// connections are its own, so answers that hold every connection of `manager` do not hold it.
QNetworkAccessManager* ownConnectionManager();

// The access manager of the reads the application makes by itself (RequestDispatch::
// setBackgroundRead): Qt opens at most six connections to a host per manager, and these reads
// must never take the ones of `manager`, which the user's requests go on.
QNetworkAccessManager* backgroundManager();

// Requests from now on go to a fresh manager in place of `manager` (and its connections); it goes
// once its replies have gone.
void retire(QNetworkAccessManager* manager);

} // namespace Vorix::NetworkThread
