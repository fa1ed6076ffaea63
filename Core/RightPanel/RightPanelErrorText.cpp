#include "RightPanelErrorText.h"

#include "Core/L10n/UserErrorText.h"
#include "Support/VorixError.h"

namespace RightPanelErrorText {

QString description(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Vorix::VorixError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QString userFacing(const std::exception_ptr& error) { return UserErrorText::describe(error); }

} // namespace RightPanelErrorText
