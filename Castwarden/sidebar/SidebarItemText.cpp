// The sidebar's rows in words, from the same values the delegate paints.
#include "Castwarden/sidebar/SidebarItemText.h"

#include "Castwarden/state/TextConversion.h"

#include <QStringList>

namespace Castwarden {

namespace {

// Gives the word for a loaded feed's health dot; error, and any value outside the enumerators,
// read as "Errors".
QString healthWord(CastwardenKit::ValidationSeverity severity) {
    switch (severity) {
    case CastwardenKit::ValidationSeverity::pass:
        return QStringLiteral("Healthy");
    case CastwardenKit::ValidationSeverity::warning:
        return QStringLiteral("Warnings");
    case CastwardenKit::ValidationSeverity::error:
        break;
    }
    return QStringLiteral("Errors");
}

} // namespace

QString sidebarItemAccessibleText(const SidebarItem& item, const AppRowBadge& badge) {
    switch (item.kind) {
    case SidebarItem::Kind::sectionHeader:
        // A header reads like "MY APPS, 3", since the model stores its titles upper-cased.
        return item.title + QStringLiteral(", ") + QString::number(item.count);
    case SidebarItem::Kind::noMatchNotice:
        return item.noticeText;
    case SidebarItem::Kind::emptyMyAppsCard:
        // The card row gives no text of its own.
        return {};
    case SidebarItem::Kind::appRow:
        break;
    }
    // Only the non-empty parts are joined with commas, so an app with no company reads as "Name,
    // version 2.1, Healthy" with no empty slot.
    QStringList parts;
    if (!item.app->name.empty())
        parts << shownName(item.app->name);
    if (!item.app->company.empty())
        parts << shownName(item.app->company);
    switch (badge.kind) {
    case AppRowBadge::Kind::none:
        parts << QStringLiteral("Not checked");
        break;
    case AppRowBadge::Kind::spinner:
        parts << QStringLiteral("Loading");
        break;
    case AppRowBadge::Kind::failed:
        parts << QStringLiteral("Failed");
        break;
    case AppRowBadge::Kind::loaded:
        // A loaded feed with no items has no version, so it may say only its health word, or
        // nothing after the name.
        if (!badge.version.isEmpty())
            parts << QStringLiteral("version ") + badge.version;
        if (badge.healthDot)
            parts << healthWord(*badge.healthDot);
        break;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace Castwarden
