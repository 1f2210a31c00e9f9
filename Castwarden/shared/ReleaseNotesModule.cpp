// Finds the release-notes module beside this library and loads it, or says why it cannot.
#include "Castwarden/shared/ReleaseNotesModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Castwarden {

namespace {

QString unavailable(const QString& reason) {
    return QStringLiteral("Release notes are unavailable: %1").arg(reason);
}

// This program's own kind of ELF file: class, byte order and machine (0 where it is not listed here).
using ElfHeader = ElfW(Ehdr);
using ElfSegment = ElfW(Phdr);
constexpr unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char ownByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
constexpr ElfW(Half) ownMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__s390x__)
    EM_S390;
#else
    0;
#endif

// Reads exactly `size` bytes at `offset`, or says it could not.
bool readAt(int descriptor, void* into, std::size_t size, quint64 offset) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::pread(descriptor, bytes, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= std::size_t(got);
        offset += quint64(got);
    }
    return true;
}

// Why the file at `location` cannot be mapped as a library of this program, if it cannot: the
// loader maps each loadable segment as far as the headers say, and touching a page past the end of a
// cut-short file (an interrupted upgrade leaves one) kills the program with a bus error. Only the
// headers are read, each with a bounded read, and only from a regular file: the open does not wait
// (a FIFO would block it until someone writes), and anything else (a folder, a FIFO, a device) is
// refused before the loader could open it and wait in its turn.
std::optional<QString> libraryFileProblem(const QString& location) {
    const QString shown = QDir::toNativeSeparators(location);
    const int descriptor =
        ::open(QFile::encodeName(location).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return QStringLiteral("%1 cannot be read (%2).")
            .arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a library.").arg(shown);
    const quint64 size = quint64(status.st_size);
    ElfHeader header{};
    if (!readAt(descriptor, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("%1 is not a library.").arg(shown);
    if (header.e_ident[EI_CLASS] != ownClass || header.e_ident[EI_DATA] != ownByteOrder ||
        (ownMachine != 0 && header.e_machine != ownMachine))
        return QStringLiteral("%1 is built for another kind of machine.").arg(shown);
    if (header.e_type != ET_DYN)
        return QStringLiteral("%1 is not a library.").arg(shown);
    const QString damaged = QStringLiteral("%1 is cut short or damaged.").arg(shown);
    if (header.e_phentsize != sizeof(ElfSegment) || header.e_phnum == 0 || header.e_phoff > size ||
        quint64(header.e_phnum) * sizeof(ElfSegment) > size - header.e_phoff)
        return damaged;
    for (ElfW(Half) index = 0; index < header.e_phnum; ++index) {
        ElfSegment segment{};
        if (!readAt(descriptor, &segment, sizeof segment, header.e_phoff + quint64(index) * sizeof segment))
            return damaged;
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return damaged;
    }
    return std::nullopt;
}

} // namespace

const ReleaseNotesModule& ReleaseNotesModule::shared() {
    static const ReleaseNotesModule module = load(installedLocations());
    return module;
}

ReleaseNotesModule ReleaseNotesModule::load(const QStringList& locations) {
    ReleaseNotesModule module;
    for (const QString& location : locations) {
        if (!QFileInfo::exists(location))
            continue;
        if (const std::optional<QString> problem = libraryFileProblem(location)) {
            module.m_problem = unavailable(*problem);
            return module;
        }
        // The metadata is read from the file, without loading it: a library of another interface or
        // version is refused before any of its code runs.
        QPluginLoader loader(location);
        const QJsonObject metadata = loader.metaData();
        if (metadata.value(QLatin1String("IID")).toString() !=
            QLatin1String(CastwardenReleaseNotesModule_iid)) {
            module.m_problem = unavailable(
                QStringLiteral("%1 is not the notes module.").arg(QDir::toNativeSeparators(location)));
            return module;
        }
        const QString version =
            metadata.value(QLatin1String("MetaData")).toObject().value(QLatin1String("version")).toString();
        if (version != QLatin1String(CASTWARDEN_VERSION)) {
            module.m_problem = unavailable(QStringLiteral("the notes module is version %1, the program %2.")
                                               .arg(version.isEmpty() ? QStringLiteral("unknown") : version,
                                                    QStringLiteral(CASTWARDEN_VERSION)));
            return module;
        }
        // Every symbol bound now: a module that does not fit the program fails here, not later.
        loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        QObject* instance = loader.instance();
        if (!instance) {
            module.m_problem = unavailable(
                QStringLiteral("the notes module could not be loaded (%1).").arg(loader.errorString()));
            return module;
        }
        module.m_module = qobject_cast<ReleaseNotesModuleInterface*>(instance);
        if (!module.m_module)
            module.m_problem = unavailable(
                QStringLiteral("%1 is not the notes module.").arg(QDir::toNativeSeparators(location)));
        return module;
    }
    module.m_problem = unavailable(
        QStringLiteral("the notes module (%1) is not installed beside the program.").arg(fileName()));
    return module;
}

QStringList ReleaseNotesModule::installedLocations() {
    // The folder this library was loaded from, wherever the program that links it is.
    Dl_info library{};
    if (::dladdr(reinterpret_cast<void*>(&ReleaseNotesModule::installedLocations), &library) == 0 ||
        !library.dli_fname)
        return {};
    return {QFileInfo(QString::fromLocal8Bit(library.dli_fname)).absoluteDir().filePath(fileName())};
}

QString ReleaseNotesModule::fileName() {
    return QStringLiteral(CASTWARDEN_NOTES_MODULE_FILE);
}

std::unique_ptr<ReleaseNotesEngineView>
ReleaseNotesModule::createView(QWidget* parent, const ReleaseNotesEngineView::Callbacks& callbacks) const {
    if (!m_module)
        return nullptr;
    return std::unique_ptr<ReleaseNotesEngineView>(m_module->createView(parent, callbacks));
}

} // namespace Castwarden
