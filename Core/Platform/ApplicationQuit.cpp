/*
 * Leaves Qt's event loops with code 0; the call itself returns.
 */
#include "ApplicationQuit.h"

#include <QCoreApplication>

namespace ApplicationQuit {

void now() { QCoreApplication::exit(0); }

} // namespace ApplicationQuit
