// Finds the release-notes module beside the program and loads it, or says why it cannot.
#include "Castwarden/preview/ReleaseNotesModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>
#include <dlfcn.h>

namespace Castwarden {

namespace {

using ModuleVersion = const char* (*)();

// Every failure that load records goes through this one prefix. The notes area therefore always
// shows a single sentence, "Release notes are unavailable: " followed by the reason.
QString unavailable(const QString& reason) {
    return QStringLiteral("Release notes are unavailable: %1").arg(reason);
}

} // namespace

// The search and load run once, on the first call, because this is a function-local static. Every
// later call returns that same result, loaded or failed, so a failed load is never tried again
// during the run.
const ReleaseNotesModule& ReleaseNotesModule::shared() {
    static const ReleaseNotesModule module = load(installedLocations());
    return module;
}

ReleaseNotesModule ReleaseNotesModule::load(const QStringList& locations) {
    ReleaseNotesModule module;
    // Tests and benchmarks link the module; their programs have it already.
    if (void* linked = ::dlsym(RTLD_DEFAULT, factorySymbol)) {
        module.m_create = reinterpret_cast<CreateReleaseNotesEngineView>(linked);
        return module;
    }
    // Locations are tried in order, but only the first one that exists decides the outcome. A
    // failed load, a missing entry point or a wrong version returns at once, without trying the
    // remaining locations.
    for (const QString& location : locations) {
        if (!QFileInfo::exists(location))
            continue;
        // Every symbol bound now: a module that does not fit the program fails here, not later.
        QLibrary library(location);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load()) {
            module.m_problem = unavailable(
                QStringLiteral("the notes module could not be loaded (%1).").arg(library.errorString()));
            return module;
        }
        // Both entry points are required. A library that loads but lacks either one is reported as
        // not being the notes module.
        const auto version = reinterpret_cast<ModuleVersion>(library.resolve(versionSymbol));
        const auto create = reinterpret_cast<CreateReleaseNotesEngineView>(library.resolve(factorySymbol));
        if (!version || !create) {
            module.m_problem = unavailable(
                QStringLiteral("%1 is not the notes module.").arg(QDir::toNativeSeparators(location)));
            return module;
        }
        // The exported version must equal this program's CASTWARDEN_VERSION byte for byte. For
        // example, a module reporting "1.2" in a program built as "1.3" is refused and its problem
        // names both versions.
        if (std::strcmp(version(), CASTWARDEN_VERSION) != 0) {
            module.m_problem =
                unavailable(QStringLiteral("the notes module is version %1, the program %2.")
                                .arg(QString::fromUtf8(version()), QStringLiteral(CASTWARDEN_VERSION)));
            return module;
        }
        // Loaded for good: its views live as long as the program.
        module.m_create = create;
        return module;
    }
    // This is reached only when no listed location exists, which includes an empty list.
    module.m_problem = unavailable(
        QStringLiteral("the notes module (%1) is not installed beside the program.").arg(fileName()));
    return module;
}

QStringList ReleaseNotesModule::installedLocations() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {QDir::cleanPath(
        programFolder.filePath(QStringLiteral(CASTWARDEN_NOTES_MODULE_FOLDER "/") + fileName()))};
}

QString ReleaseNotesModule::fileName() {
    return QStringLiteral(CASTWARDEN_NOTES_MODULE_FILE);
}

// Ownership of the view passes to the caller through the unique_ptr.
std::unique_ptr<ReleaseNotesEngineView>
ReleaseNotesModule::createView(QWidget* parent, const ReleaseNotesEngineView::Callbacks& callbacks) const {
    if (!m_create)
        return nullptr;
    return std::unique_ptr<ReleaseNotesEngineView>(m_create(parent, callbacks));
}

} // namespace Castwarden
