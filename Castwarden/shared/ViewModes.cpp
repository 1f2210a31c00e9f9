// Raw values of the view-mode enumerations.
#include "Castwarden/shared/ViewModes.h"

namespace Castwarden {

// Each rawValue returns the text that pickers show and that fromRawValue matches against. The
// comparison is case-sensitive, so editing one of these strings changes which text parses back to
// the case.
QString rawValue(WorkspaceMode mode) {
    switch (mode) {
    case WorkspaceMode::preview:
        return QStringLiteral("Preview");
    case WorkspaceMode::dashboard:
        return QStringLiteral("Dashboard");
    }
    // The switch lists every case, so this empty string is returned only for a value outside the
    // enumeration, such as one cast from an integer. fromRawValue never yields it, because it
    // compares only the listed cases.
    return {};
}

QString rawValue(CategoryFilter filter) {
    switch (filter) {
    case CategoryFilter::all:
        return QStringLiteral("All");
    case CategoryFilter::myApps:
        return QStringLiteral("My Apps");
    case CategoryFilter::famous:
        return QStringLiteral("Famous");
    }
    return {};
}

QString rawValue(PreviewAppearance appearance) {
    switch (appearance) {
    case PreviewAppearance::system:
        return QStringLiteral("System");
    case PreviewAppearance::light:
        return QStringLiteral("Light");
    case PreviewAppearance::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

QString rawValue(SparkleWindowSize size) {
    switch (size) {
    case SparkleWindowSize::compact:
        // The raw value differs from the case name here, and for the audit tab ("Health") below.
        // id() and fromRawValue use these strings, not the case names.
        return QStringLiteral("Sparkle Compact");
    case SparkleWindowSize::standard:
        return QStringLiteral("Standard");
    case SparkleWindowSize::expanded:
        return QStringLiteral("Expanded");
    }
    return {};
}

QString rawValue(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::details:
        return QStringLiteral("Details");
    case InspectorTab::audit:
        return QStringLiteral("Health");
    case InspectorTab::xml:
        return QStringLiteral("XML");
    }
    return {};
}

QString rawValue(NotesSourceMode mode) {
    switch (mode) {
    case NotesSourceMode::automatic:
        return QStringLiteral("Auto");
    case NotesSourceMode::inlineHTML:
        return QStringLiteral("Inline Notes");
    case NotesSourceMode::externalLink:
        return QStringLiteral("External Link");
    }
    return {};
}

} // namespace Castwarden
