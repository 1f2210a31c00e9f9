// The dashboard's rows in words, from the cells the delegate paints.
#include "Castwarden/dashboard/DashboardRowText.h"

#include "Castwarden/state/TextConversion.h"

#include <QStringList>

namespace Castwarden {

namespace {

// A cell that shows only a dash shows nothing to read.
bool showsText(const DashboardCell& cell) {
    return cell.control == DashboardCell::Control::none && !cell.text.isEmpty() &&
           cell.text != QStringLiteral("\u2014");
}

} // namespace

QString dashboardSecondLine(const CastwardenKit::TrackedApp& app) {
    return app.company.empty() ? shownIdentifier(app.feedURL) : shownName(app.company);
}

QString dashboardRowAccessibleText(const DashboardRowData& row) {
    QStringList parts;
    if (!row.app.name.empty())
        parts << shownName(row.app.name);
    parts << dashboardSecondLine(row.app);
    if (showsText(row.local))
        parts << QStringLiteral("local ") + row.local.text;
    // The link that loads an idle feed reads as what it says; a spinner has the health beside it.
    if (row.live.control == DashboardCell::Control::fetchButton)
        parts << row.live.text;
    else if (showsText(row.live))
        parts << QStringLiteral("live feed ") + row.live.text;
    if (showsText(row.published))
        parts << QStringLiteral("published ") + row.published.text;
    if (showsText(row.signature))
        parts << row.signature.text;
    if (showsText(row.health))
        parts << row.health.text;
    return parts.join(QStringLiteral(", "));
}

} // namespace Castwarden
