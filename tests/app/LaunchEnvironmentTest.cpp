// Window starts against displays that are not there, that refuse, and that answer: real processes,
// real sockets, a real X server.
#include "CastwardenAutomation/LaunchEnvironment.h"
#include "CastwardenKit/FeedStore.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Expected standard error for a dead display is this prefix, the row's reason, this suffix and a
// newline. deadDisplaysEndTheStartInOneLine wraps any row line that does not already begin with
// "castwarden-app: ".
constexpr const char* windowProblemPrefix = "castwarden-app: the Castwarden window needs a display, and ";
constexpr const char* windowProblemSuffix = " (castwarden-app --help lists what runs without one).";

// Builds display N's socket address in the abstract namespace. sun_path[0] stays zero from the
// value-initialisation, and the path follows it: display 4077 gives the name
// "/tmp/.X11-unix/X4077" after that NUL byte. Callers pass the whole struct size to bind and
// connect.
sockaddr_un abstractXAddress(int display) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
    // The leading NUL puts the name in the abstract namespace, where libxcb looks first.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return address;
}

// True only when a stream connect to the address succeeds. The socket is closed either way, so a
// probe leaves nothing open behind it.
bool connects(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// An X display number nothing serves, neither by file socket nor in the abstract namespace.
int unusedXDisplay(int from) {
    // Counts up from `from` with no upper bound and returns the first number with neither a socket
    // file nor an abstract listener. If 4077 is served, 4078 is tried next. The answer holds only
    // at the moment of the check.
    for (int display = from;; ++display)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) && !connects(abstractXAddress(display)))
            return display;
}

// A TCP port on 127.0.0.1 above 6000 that nobody listens on: bound once, then let go.
int unusedTCPDisplay() {
    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads
    // back. X over TCP uses port 6000 plus the display number, so subtracting 6000 gives the
    // display: port 43123 becomes display 37123. After the close, nothing in this test listens
    // there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port) - 6000;
}

// Listens where an X server would and hangs up on every client before any handshake: a socket is
// there, but no X server.
class RefusingXServer {
public:
    // The socket is bound and listening before the thread starts. A failure to bind or listen ends
    // the whole test run through qFatal.
    explicit RefusingXServer(int display) : m_display(display) {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = abstractXAddress(display);
        if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_socket, 8) != 0)
            qFatal("cannot listen as X display %d", display);
        // Accepts each client and closes it at once, until m_stopping is set. accept blocks, so
        // the flag is only looked at after accept returns.
        m_thread = std::thread([this] {
            while (!m_stopping) {
                const int client = ::accept(m_socket, nullptr, nullptr);
                if (client >= 0)
                    ::close(client);
            }
        });
    }
    // The order matters. The flag is set first, then shutdown is relied on to wake the blocked
    // accept so the loop sees the flag and join can return. The socket is closed only once the
    // thread no longer uses it.
    ~RefusingXServer() {
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    int display() const { return m_display; }

private:
    int m_display;
    int m_socket = -1;
    // Atomic because the destructor writes it on one thread while the accepting thread reads it.
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// A Wayland socket something listens on; the probe only needs the listener.
class ListeningSocket {
public:
    // A path-named socket, unlike RefusingXServer's abstract one, so a file appears at `path`.
    // strncpy keeps at most sizeof(sun_path) - 1 bytes, which leaves a terminating NUL. Nothing
    // ever accepts, but clients still connect into the backlog, and that is all a connect-only
    // probe sees.
    explicit ListeningSocket(const fs::path& path) {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_socket, 8) != 0)
            qFatal("cannot listen on %s", path.c_str());
    }
    // Only closes the listener. The socket file stays until the temporary folder is removed.
    ~ListeningSocket() { ::close(m_socket); }

private:
    int m_socket = -1;
};

// The processes whose parent is `parent`, by their command names.
QStringList childCommands(qint64 parent) {
    // Scans every /proc entry. Entries that are not processes have no readable stat file, so
    // getline fails and they are skipped.
    QStringList commands;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces, so read from its closing parenthesis.
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        // close + 2 skips the ')' and the space after it, so the stream starts at the state field.
        // For example, "123 (QtWebEngine Pro) S 99 ..." yields state "S", ppid 99 and the name
        // "QtWebEngine Pro". The kernel cuts command names short, which is why callers match on a
        // prefix.
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        qint64 ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            commands << QString::fromStdString(line.substr(open + 1, close - open - 1));
    }
    return commands;
}

// status is -1 when the process did not end normally, for instance when it was killed; otherwise
// it is the exit code. out and err hold each whole stream, decoded as UTF-8.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Puts what a damaged tree holds at `placed`: the built library ("built", by a link), none ("none"),
// a file cut short after its ELF mark ("short"), or a copy marked for another machine ("foreign").
void placeLibrary(const QString& kind, const std::filesystem::path& built, const std::filesystem::path& placed) {
    namespace fs = std::filesystem;
    // Parent folders are made first so each kind can write or link into them. "none", like any
    // kind not listed, makes only the folders and leaves nothing at `placed`.
    fs::create_directories(placed.parent_path());
    if (kind == "built") {
        // A symbolic link, so the tree uses the real built library without a copy.
        fs::create_symlink(built, placed);
    } else if (kind == "short") {
        // Only four bytes: the ELF mark with no header after it.
        std::ofstream(placed, std::ios::binary) << "\x7f"
                                                   "ELF";
    } else if (kind == "foreign") {
        // A byte-for-byte copy, then two bytes rewritten in place, so only the machine field
        // differs from the built library.
        fs::copy_file(built, placed);
        std::fstream file(placed, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(18);                       // e_machine
        file.put(char(0xb7)).put(char(0x00)); // AArch64
    }
}

} // namespace

class LaunchEnvironmentTest : public QObject {
    Q_OBJECT

private:
    // Holds data, config and runtime for every start. It is released last in cleanupTestCase,
    // after the sockets inside it are closed.
    std::unique_ptr<CastwardenTest::TemporaryFolder> m_folder;
    std::unique_ptr<RefusingXServer> m_refusingX;
    std::unique_ptr<ListeningSocket> m_liveWayland;
    // Display numbers chosen in initTestCase. expand writes them in wherever a row says {stale-x}
    // or {tcp-x}.
    int m_staleX = 0;
    int m_tcpX = 0;

    // XDG_RUNTIME_DIR for every start. The live-wayland socket lives here, so
    // WAYLAND_DISPLAY=live-wayland names it.
    QString runtimeFolder() const { return QString::fromStdString((m_folder->path() / "runtime").string()); }

    // A start's own environment: this test's store and runtime folder, no bus, and no display or
    // platform but what a row gives.
    QProcessEnvironment environment(const QStringList& settings) const {
        // Starts from this test's own environment so that unrelated variables such as PATH stay.
        // It then strips every variable that names a display, platform, session type or logging
        // rules, so only a row's settings choose them. The bus address points at a path that does
        // not exist.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "XDG_SESSION_TYPE", "QT_LOGGING_RULES"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((m_folder->path() / "data").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((m_folder->path() / "config").string()));
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/castwarden-test-bus");
        // Settings are expanded first, then split at their first '='. "XDG_RUNTIME_DIR=" therefore
        // sets an empty value rather than removing the variable. Inserting a row setting replaces
        // the defaults set above.
        for (const QString& setting : expand(settings)) {
            const qsizetype equals = setting.indexOf('=');
            environment.insert(setting.left(equals), setting.mid(equals + 1));
        }
        return environment;
    }

    // Takes the list by value and edits each text in place. For example, "{refusing-x}" with
    // display 4078 becomes ":4078". This needs m_refusingX, so it only works after initTestCase.
    QStringList expand(QStringList texts) const {
        for (QString& text : texts)
            text.replace("{stale-x}", ":" + QString::number(m_staleX))
                .replace("{tcp-x}", "127.0.0.1:" + QString::number(m_tcpX))
                .replace("{refusing-x}", ":" + QString::number(m_refusingX->display()))
                .replace("{runtime}", runtimeFolder());
        return texts;
    }

    // Waits up to waitBoundMs. A process still running after that is killed and waited for, so
    // none outlives the test, and its status then reads -1 because a kill is not a normal exit.
    // Both streams are read once the process has ended.
    Run run(const QStringList& arguments, const QProcessEnvironment& environment) const {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), arguments);
        if (!process.waitForFinished(CastwardenTest::waitBoundMs)) {
            process.kill();
            process.waitForFinished();
        }
        return Run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAllStandardOutput()),
                   QString::fromUtf8(process.readAllStandardError())};
    }

    // The window on a display that answers, until its release-notes engine has started and, when given,
    // has written `awaited`; what it wrote to standard error by then. Without `awaited` the engine has a
    // moment to report anything more: what it would say later goes unseen, never failing the test.
    QString startUntilTheEngineRuns(const QString& display, const QStringList& settings,
                                    const QString& awaited = {}) const {
        QProcess process;
        QProcessEnvironment startEnvironment = environment(settings);
        startEnvironment.insert("DISPLAY", display);
        process.setProcessEnvironment(startEnvironment);
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), QStringList{});
        // This text can never equal an expected line, so the caller's comparison fails and shows
        // why.
        if (!process.waitForStarted(CastwardenTest::waitBoundMs))
            return QStringLiteral("did not start");
        QElapsedTimer timer;
        timer.start();
        bool engineRuns = false;
        // Polls in 200 ms steps: waitForFinished(200) both pauses and returns early if the window
        // exits. After each pause the window's children are listed, and any whose name starts with
        // QtWebEngine counts as the engine having started.
        while (!engineRuns && process.state() == QProcess::Running &&
               timer.elapsed() < CastwardenTest::waitBoundMs) {
            process.waitForFinished(200);
            for (const QString& command : childCommands(process.processId()))
                engineRuns |= command.startsWith(QStringLiteral("QtWebEngine"));
        }
        // What the engine reports, it reports as it starts.
        QString err;
        // With no awaited text, the window gets 1.5 s more for the engine's start-up reports
        // before it is killed.
        if (engineRuns && awaited.isEmpty())
            process.waitForFinished(1500);
        // A fresh bound, counted from here and not from the start of the window.
        const QDeadlineTimer deadline(CastwardenTest::waitBoundMs);
        // With awaited text, standard error is gathered every 200 ms until it holds that text, the
        // window exits, or the deadline passes.
        while (engineRuns && !awaited.isEmpty() && !err.contains(awaited) &&
               process.state() == QProcess::Running && !deadline.hasExpired()) {
            process.waitForFinished(200);
            err += QString::fromUtf8(process.readAllStandardError());
        }
        // Read before the kill, so the kill below is not taken for the window stopping on its own.
        const bool stillRunning = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished();
        // Appends what was still buffered when the window was killed.
        err += QString::fromUtf8(process.readAllStandardError());
        // Either failure returns a message that cannot match an expected line and includes the
        // standard error seen so far.
        if (!engineRuns || !stillRunning)
            return QStringLiteral("the engine did not start (running: %1):\n%2").arg(stillRunning).arg(err);
        return err;
    }

private slots:
    // The runtime folder is made owner-only, as an XDG runtime folder must be. The refusing
    // server's number is searched from one above the stale one: it is not listening yet when the
    // stale number is chosen, so starting higher keeps the two numbers apart.
    void initTestCase() {
        m_folder = std::make_unique<CastwardenTest::TemporaryFolder>();
        fs::create_directories(m_folder->path() / "runtime");
        fs::permissions(m_folder->path() / "runtime", fs::perms::owner_all);
        m_staleX = unusedXDisplay(4077);
        m_refusingX = std::make_unique<RefusingXServer>(unusedXDisplay(m_staleX + 1));
        m_tcpX = unusedTCPDisplay();
        m_liveWayland = std::make_unique<ListeningSocket>(m_folder->path() / "runtime" / "live-wayland");

        // One tracked app whose local feed has notes, so that a window that comes up shows them.
        const fs::path feed = m_folder->file(
            "notes.xml", "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
                         "sparkle\"><channel><title>Notes</title><item><title>1.0</title>"
                         "<sparkle:version>1</sparkle:version><description><![CDATA[<p>Fixes</p>]]>"
                         "</description></item></channel></rss>");
        // Saved under data/Castwarden/feeds.json. environment() points XDG_DATA_HOME at that data
        // folder, so every start reads this app.
        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = "Notes";
        app.feedURL = feed.string();
        CastwardenKit::FeedStore::save(
            {app},
            CastwardenKit::URL::fileURL((m_folder->path() / "data" / "Castwarden" / "feeds.json").string()));
    }

    // Reverse order of creation: the sockets close before the folder holding the Wayland socket
    // file goes away.
    void cleanupTestCase() {
        m_liveWayland.reset();
        m_refusingX.reset();
        m_folder.reset();
    }

    void deadDisplaysEndTheStartInOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("line"); // the start of the one line; a bare reason is the display's

        // Reused as the whole reason in several rows and as the first half of the combined row.
        const QString staleX = "the X display \"{stale-x}\" does not answer";
        QTest::newRow("stale X display") << QStringList{} << QStringList{"DISPLAY={stale-x}"} << staleX;
        QTest::newRow("X display over TCP that nobody serves")
            << QStringList{} << QStringList{"DISPLAY={tcp-x}"} << "the X display \"{tcp-x}\" does not answer";
        QTest::newRow("X socket with no X server behind it")
            << QStringList{} << QStringList{"DISPLAY={refusing-x}"}
            << "the X display \"{refusing-x}\" does not answer";
        QTest::newRow("missing Wayland socket")
            << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-castwarden-gone"}
            << "the Wayland display \"wayland-castwarden-gone\" does not answer";
        QTest::newRow("missing Wayland socket named by its path")
            << QStringList{} << QStringList{"WAYLAND_DISPLAY={runtime}/gone"}
            << "the Wayland display \"{runtime}/gone\" does not answer";
        // An empty XDG_RUNTIME_DIR leaves nowhere to find the bare name, even though the socket
        // exists in the runtime folder.
        QTest::newRow("Wayland socket without XDG_RUNTIME_DIR")
            << QStringList{} << QStringList{"WAYLAND_DISPLAY=live-wayland", "XDG_RUNTIME_DIR="}
            << "the Wayland display \"live-wayland\" does not answer";
        QTest::newRow("stale X and missing Wayland")
            << QStringList{} << QStringList{"DISPLAY={stale-x}", "WAYLAND_DISPLAY=wayland-castwarden-gone"}
            << staleX + ", and the Wayland display \"wayland-castwarden-gone\" does not answer";
        // With xcb chosen, only the X display is reported, although the Wayland socket answers.
        QTest::newRow("X platform chosen while only Wayland answers")
            << QStringList{}
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY={stale-x}", "WAYLAND_DISPLAY=live-wayland"}
            << staleX;
        QTest::newRow("X platform chosen by argument, DISPLAY not set")
            << QStringList{"-platform", "xcb"} << QStringList{"WAYLAND_DISPLAY=live-wayland"}
            << "DISPLAY is not set";
        QTest::newRow("-display names a stale display")
            << QStringList{"-display", "{stale-x}"} << QStringList{} << staleX;
        QTest::newRow("desktop action") << QStringList{"--activate-action", "scan-applications"}
                                        << QStringList{"DISPLAY={stale-x}"} << staleX;
        QTest::newRow("open action") << QStringList{"--action", "open-app-in-castwarden"}
                                     << QStringList{"DISPLAY={stale-x}"} << staleX;
        // The expected line already begins with "castwarden-app: ", so it is compared as given and
        // not wrapped.
        QTest::newRow("a platform Qt cannot start")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=castwarden-none"}
            << "castwarden-app: the Castwarden window could not start: Could not find the Qt platform plugin "
               "\"castwarden-none\"";
    }

    void deadDisplaysEndTheStartInOneLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, settings);
        QFETCH(QString, line);
        // Placeholders are filled in before the prefix check, so the expected text holds real
        // display numbers and paths.
        line = expand({line}).front();
        if (!line.startsWith(QStringLiteral("castwarden-app: ")))
            line = windowProblemPrefix + line + windowProblemSuffix + "\n";
        const Run result = run(expand(arguments), environment(settings));
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QString());
        // A start-of-line match lets the reason go on past the given text. The next check requires
        // exactly one line, ending in a newline.
        QVERIFY2(result.err.startsWith(line), qPrintable(result.err));
        QVERIFY2(result.err.count('\n') == 1 && result.err.endsWith('\n'), qPrintable(result.err));
    }

    // A tree with the window's shared library missing, cut short or built for another machine: the
    // launcher says which file in one line of its own, before the system loader could fail the window.
    void damagedInstallEndsTheStartInOneLine_data() {
        // One of "built", "none", "short" or "foreign", as placeLibrary understands them.
        QTest::addColumn<QString>("library");    // what the tree holds in the library's place
        QTest::addColumn<bool>("onLibraryPath"); // the built library's folder in LD_LIBRARY_PATH
        QTest::addColumn<QString>("line");

        // {library} is replaced by the placed path in the test itself.
        const QString cannotStart =
            "castwarden-app: the Castwarden window cannot start: its library {library} ";
        const QString suffix = " (castwarden-app --help lists what runs without it).";
        QTest::newRow("missing") << "none" << false << cannotStart + "is missing" + suffix;
        QTest::newRow("cut short") << "short" << false
                                   << cannotStart + "is damaged: not a shared library for this machine" +
                                          suffix;
        QTest::newRow("of another machine")
            << "foreign" << false
            << cannotStart + "is damaged: not a shared library for this machine" + suffix;
        // The window starts then, and ends at the platform named, which is none.
        const QString started =
            "castwarden-app: the Castwarden window could not start: Could not find the Qt "
            "platform plugin \"castwarden-none\"";
        // With the library in place, the launcher goes on and ends only at Qt's own failure to
        // find the platform.
        QTest::newRow("in place") << "built" << false << started;
        // The tree lacks the library, but LD_LIBRARY_PATH names the build folder, so the start
        // still gets as far as the platform.
        QTest::newRow("missing, found by LD_LIBRARY_PATH") << "none" << true << started;
    }

    void damagedInstallEndsTheStartInOneLine() {
        QFETCH(QString, library);
        QFETCH(bool, onLibraryPath);
        QFETCH(QString, line);
        // The two programs in bin/ of a tree of their own, the library where the window's run path
        // finds it.
        const fs::path built = fs::path(CASTWARDEN_APP_EXECUTABLE).parent_path();
        const fs::path builtLibrary = CASTWARDEN_WINDOW_LIBRARY_FILE;
        CastwardenTest::TemporaryFolder tree;
        fs::create_directories(tree.path() / "bin");
        for (const char* program : {"castwarden-app", "castwarden-window"})
            fs::copy_file(built / program, tree.path() / "bin" / program);
        // Mirrors where the library sits relative to the built bin folder. With bin at /b/bin and
        // the library at /b/lib/libx.so, this gives tree/bin/../lib/libx.so, normalised to
        // tree/lib/libx.so.
        const fs::path placed =
            (tree.path() / "bin" / builtLibrary.lexically_relative(built)).lexically_normal();
        placeLibrary(library, builtLibrary, placed);

        QProcessEnvironment settings = environment({"QT_QPA_PLATFORM=castwarden-none"});
        // Removed so that only the run path, or a row's own value, can find the library.
        settings.remove("LD_LIBRARY_PATH");
        if (onLibraryPath)
            settings.insert("LD_LIBRARY_PATH", QString::fromStdString(builtLibrary.parent_path().string()));
        QProcess process;
        process.setProcessEnvironment(settings);
        process.start(QString::fromStdString((tree.path() / "bin" / "castwarden-app").string()),
                      QStringList{});
        QVERIFY(process.waitForFinished(CastwardenTest::waitBoundMs));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Exit code 1 is what every row expects, whichever line it checks.
        QCOMPARE(process.exitCode(), 1);
        line.replace("{library}", QString::fromStdString(placed.string()));
        QVERIFY2(err.startsWith(line), qPrintable(err));
        QVERIFY2(err.count('\n') == 1 && err.endsWith('\n'), qPrintable(err));
    }

    // Any start with arguments reads them in the command-line module beside the window's library; a
    // start without that module says so in one line, and a plain start does not need it.
    void damagedCommandLineModuleEndsInOneLine_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        const QString cannotRead = "castwarden-app: cannot read the command line: its library {module} ";
        QTest::newRow("missing") << "none" << QStringList{"--version"} << 1 << cannotRead + "is missing.\n";
        QTest::newRow("cut short") << "short" << QStringList{"--version"} << 1
                                   << cannotRead + "is damaged: not a shared library for this machine.\n";
        // With the module in place, --version exits 0 with empty standard error and output
        // starting "Castwarden ".
        QTest::newRow("in place") << "built" << QStringList{"--version"} << 0 << QString();
        // A start without arguments still fails only at the platform, which shows that it never
        // loaded the missing module.
        QTest::newRow("missing, plain start")
            << "none" << QStringList{} << 1
            << "castwarden-app: the Castwarden window could not start: Could not find the Qt platform "
               "plugin \"castwarden-none\"";
    }

    void damagedCommandLineModuleEndsInOneLine() {
        QFETCH(QString, module);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, err);
        const fs::path built = fs::path(CASTWARDEN_APP_EXECUTABLE).parent_path();
        const fs::path builtLibrary = CASTWARDEN_WINDOW_LIBRARY_FILE;
        const fs::path builtModule = CASTWARDEN_COMMAND_LINE_MODULE_FILE;
        CastwardenTest::TemporaryFolder tree;
        fs::create_directories(tree.path() / "bin");
        for (const char* program : {"castwarden-app", "castwarden-window"})
            fs::copy_file(built / program, tree.path() / "bin" / program);
        // The same mapping as placed in damagedInstallEndsTheStartInOneLine, applied to any built
        // file.
        const auto placedOf = [&](const fs::path& file) {
            return (tree.path() / "bin" / file.lexically_relative(built)).lexically_normal();
        };
        // The window library is always the built one, so only the module differs between rows.
        placeLibrary(QStringLiteral("built"), builtLibrary, placedOf(builtLibrary));
        placeLibrary(module, builtModule, placedOf(builtModule));

        QProcessEnvironment settings = environment({"QT_QPA_PLATFORM=castwarden-none"});
        settings.remove("LD_LIBRARY_PATH");
        QProcess process;
        process.setProcessEnvironment(settings);
        process.start(QString::fromStdString((tree.path() / "bin" / "castwarden-app").string()), arguments);
        QVERIFY(process.waitForFinished(CastwardenTest::waitBoundMs));
        QCOMPARE(process.exitCode(), status);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString said = QString::fromUtf8(process.readAllStandardError());
        err.replace("{module}", QString::fromStdString(placedOf(builtModule).string()));
        if (status == 0) {
            QCOMPARE(said, QString());
            QVERIFY2(out.startsWith(QStringLiteral("Castwarden ")), qPrintable(out));
        } else {
            QVERIFY2(said.startsWith(err), qPrintable(said));
            QVERIFY2(said.count('\n') == 1 && said.endsWith('\n'), qPrintable(said));
        }
    }

    void answeringDisplayStartsWithOneLineAtMost() {
        CastwardenTest::XvfbServer xvfb;
        xvfb.start();
        // The guard stops the server on every way out of this test, including the QSKIP below.
        const auto stop = qScopeGuard([&] { xvfb.stop(); });
        // Without an X server of its own, the test is skipped rather than failed.
        if (!xvfb.problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server of our own: ") + xvfb.problem));
        const QString display = QString::fromLatin1(xvfb.display);
        const QString root =
            "castwarden-app: running as root, so the release-notes engine runs without its sandbox.\n";
        // Run as root, the one line about the sandbox is expected; otherwise standard error must
        // stay empty.
        const QString expected = ::geteuid() == 0 ? root : QString();
        QCOMPARE(startUntilTheEngineRuns(display, {}), expected);

        // The user's own logging rules show what the engine reports.
        const QString verbose =
            startUntilTheEngineRuns(display, {"QT_LOGGING_RULES=qt.webenginecontext.info=true"},
                                    QStringLiteral("qt.webenginecontext"));
        // Even with verbose rules, output must still begin with the same root line, or with
        // nothing.
        QVERIFY2(verbose.startsWith(expected) && verbose.contains(QStringLiteral("qt.webenginecontext")),
                 qPrintable(verbose));
    }
};

// The test needs no GUI itself; every window under test runs in a process of its own.
QTEST_GUILESS_MAIN(LaunchEnvironmentTest)
#include "LaunchEnvironmentTest.moc"
