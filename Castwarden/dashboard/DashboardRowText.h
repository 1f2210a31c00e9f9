// What a dashboard row says to a screen reader: what its six columns show, in words.
#pragma once

#include "Castwarden/dashboard/DashboardModel.h"

#include <QString>

namespace Castwarden {

// The name, the company (or the feed URL), then each column that shows something: "local v1.2",
// "live feed v2.0", "published Jan 5, 2024", the signature and the health.
QString dashboardRowAccessibleText(const DashboardRowData& row);
// The line under the name: the company, or the feed URL when there is none.
QString dashboardSecondLine(const CastwardenKit::TrackedApp& app);

} // namespace Castwarden
