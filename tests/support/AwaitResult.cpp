/*
 * Turns a stored exception into text by rethrowing it, with the most specific handler first; a
 * null pointer gives an empty string.
 */
#include "AwaitResult.h"

#include "Support/VorixError.h"

namespace VorixTest {

QString describe(const std::exception_ptr& error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const Vorix::VorixError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown exception");
}

} // namespace VorixTest
