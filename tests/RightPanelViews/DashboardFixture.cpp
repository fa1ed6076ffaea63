/*
 * Builds the panel inputs by value, so a test can change its own copy and leave the next caller's
 * as it was.
 */
#include "DashboardFixture.h"

#include "Core/RightPanel/RightPanelController.h"

namespace DashboardFixture {

QDateTime clockNow() { return QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC); }

RightPanelModuleInputs previewInputs()
{
    RightPanelModuleInputs inputs;
    inputs.route = AppRoute::dashboard();
    inputs.snapshot = RightPanelController::previewSnapshot();
    inputs.backendURL = QStringLiteral("https://api.vorix.example/v1");
    inputs.accountEmail = QStringLiteral("ada@example.com");
    // The formatter asks a callback for the time, here fixed.
    inputs.time = RelativeTimeFormatter([] { return clockNow(); });
    return inputs;
}

} // namespace DashboardFixture
