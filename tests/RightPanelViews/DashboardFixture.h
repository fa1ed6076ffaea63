#pragma once

#include "VorixUI/RightPanel/RightPanelModule.h"

#include <QDateTime>

// The dashboard as the dashboard tests show it: the preview snapshot on the dashboard route, at a
// fixed clock.
namespace DashboardFixture {

QDateTime clockNow();
RightPanelModuleInputs previewInputs();

} // namespace DashboardFixture
