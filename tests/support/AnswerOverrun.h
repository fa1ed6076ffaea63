#pragma once

#include <QtGlobal>

namespace VorixTest {

// The largest a TCP connection's receive and send buffers may grow to on this machine (tcp_rmem's
// and tcp_wmem's maximum, 16 MiB each where they cannot be read), which is what a connection read
// quickly and then no longer holds.
qint64 socketBufferMaxima();

// What the backend may write past an answer's cap before it sees the close: loopback's buffers
// grown to their largest, and what is on its way inside the client (Qt's read-ahead of 1 MiB, a
// stream's 2 MiB on their way to its reader, the last arrival past the cap) with a margin. Still
// far below what a backend offers when nothing stops it.
qint64 answerOverrun();

} // namespace VorixTest
