// The window program as the user starts and uses it: castwarden-app, built as shipped, runs as a
// process of its own on an X server, over a private library of the repository's real appcasts as
// local feed files (200 apps; 10,000 for a second start-up figure), their external notes pages
// served from 127.0.0.1. Keys and clicks go to it through XTEST, as from a keyboard and a mouse, and
// every paint is what the server reports drawn into the program's windows (DAMAGE), timed on the
// server's clock from the server's time of the input to the end of the paint: the paints of an input
// are one chain, each within the settle period of the last, its first paint and its last (when it
// has settled) the figures, the notes' frames counted apart from the window's. Nothing in the program
// is built or changed for it.
//
// The yardsticks: one character typed into a line edit above a bare QWebEngineView, a process of its
// own timed the same way, interleaved input by input, twice: its engine prepared as the program
// prepares its notes engine, and with Qt's defaults; and the plain window probe, a bare Widgets
// window started as a process and timed here the same way as the program, from its start to the
// first drawing the server reports.
//
// Without a display it starts an Xvfb of its own; where it cannot, it says why and measures nothing.
#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/support/UUID.h"
#include "support/ProgramDamage.h"
#include "support/SettleRule.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"
#include "support/XvfbServer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using CastwardenBench::median;
using CastwardenBench::ProgramDamage;
using Clock = ProgramDamage::Clock;

constexpr int appCount = 200;
constexpr int largeAppCount = 10000;
// An odd number, for a median that is one start; the same at both library sizes, which the machine's
// spread moves alike.
constexpr int firstPixelPairs = 9;
constexpr int selectionSteps = 60;
constexpr int viewSwitchPairs = 12;
constexpr int clickSweeps = 6;
constexpr int clickRowsPerSweep = 10;
constexpr int pastePairs = 5;
// How long a paste of many lines may hold the window up before its first paint.
constexpr int pasteWaitMs = 3000;
// Every 25th app's feed file is missing, so that its feed fails to load, as a moved feed does.
constexpr int failedFeedEvery = 25;
// How long the window's banner for a feed file it cannot watch stays, with its sliding out and some
// room: its time on screen and its animation, as the window has them.
constexpr int bannerLeavesAfterMs = 3500 + 200 + 300;

using namespace CastwardenTest::Keys;

// The program's window as it opens on a fresh configuration, which has no saved geometry.
const QRect programWindow(0, 0, 1240, 760);
// Where that window shows release notes. The web engine draws the notes into the program's one X
// window (there is no child window to watch), and its render widget always flushes its whole
// rectangle, of this size at this column at this window size: a drawn rectangle exactly so is the
// notes view, wherever the card's header above it puts it for the release shown. Any drawing inside
// the places the notes view took during an input is a notes update; any other is outside the notes.
// The run stops when the window is not at the size these are known for.
const QRect notesView(332, 307, 506, 238);
bool isNotesView(const QRect& rect) {
    return rect.x() == notesView.x() && rect.size() == notesView.size();
}

// Where the app list shows its rows at that size, 45 pixels apart: the first app's while the list is
// scrolled to its top, and the row that the list scrolled to show at its bottom edge.
constexpr int rowPitch = 45;
QPoint rowAtTop(int row) {
    return {120, 195 + row * rowPitch};
}
// `above` rows above the bottom one.
QPoint rowAtBottom(int above) {
    return {120, 697 - above * rowPitch};
}

// The sidebar's button that opens the bulk-paste sheet.
const QPoint bulkPasteButton(208, 740);

// The parts of the window around the notes at that size, to name what an update outside them drew.
struct Region {
    const char* name;
    QRect rect;
};
const std::array<Region, 10> layout{{
    {"toolbar", QRect(0, 0, 1240, 60)},
    {"sidebar", QRect(0, 60, 265, 700)},
    {"preview pickers", QRect(265, 60, 645, 70)},
    {"card header", QRect(315, 130, 540, 176)},
    {"card buttons", QRect(315, 546, 540, 60)},
    {"card frame", QRect(265, 130, 645, 476)},
    {"feed strip", QRect(265, 606, 645, 50)},
    {"inspector", QRect(910, 60, 330, 700)},
    {"preview column", QRect(265, 656, 645, 104)},
    {"preview and inspector", QRect(265, 55, 975, 705)},
}};

const char* regionOf(const QRect& rect) {
    for (const Region& region : layout)
        if (region.rect.contains(rect))
            return region.name;
    for (const Region& region : layout)
        if (region.rect.intersects(rect))
            return region.name;
    return "elsewhere";
}

// What the selection shows in the notes area: inline notes, an external page, the page that says
// there are no notes (a feed that loaded), or no notes area at all (a feed that failed to load).
enum class Notes { inlineNotes, external, none, failed };
constexpr std::array<Notes, 4> allKinds{Notes::inlineNotes, Notes::external, Notes::none, Notes::failed};

const char* kindName(Notes kind) {
    switch (kind) {
    case Notes::inlineNotes:
        return "inline";
    case Notes::external:
        return "external";
    case Notes::none:
        return "none";
    case Notes::failed:
        return "failed";
    }
    return "";
}

CastwardenTest::XvfbServer& ownServer() {
    static CastwardenTest::XvfbServer server;
    return server;
}

CastwardenTest::XClient& input() {
    static CastwardenTest::XClient client(qgetenv("DISPLAY"));
    return client;
}

ProgramDamage& screen() {
    static ProgramDamage damage(qgetenv("DISPLAY"));
    return damage;
}

// The external notes pages, one per link of the feeds, as a vendor's site serves them.
CastwardenTest::TestHTTPServer& notesServer() {
    static CastwardenTest::TestHTTPServer server;
    return server;
}

// A corpus appcast as the library holds it: its notes links moved to the local server, and the kind
// of notes each of its releases shows.
struct Feed {
    QString fileName;
    std::vector<Notes> releases;
    bool parsed = false;
};

std::vector<Feed> writeFeeds(const QString& folder) {
    const QDir corpus(QStringLiteral(CASTWARDEN_CORPUS));
    static const QRegularExpression link(
        QStringLiteral("(<sparkle:releaseNotesLink[^>]*>)([^<]*)(</sparkle:releaseNotesLink>)"));
    std::vector<Feed> feeds;
    int page = 0;
    for (const QString& file : corpus.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile in(corpus.filePath(file));
        if (!in.open(QIODevice::ReadOnly))
            qFatal("could not read the corpus");
        QString text = QString::fromUtf8(in.readAll());
        QString rewritten;
        qsizetype from = 0;
        for (auto match = link.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            const std::string path = "/notes/" + std::to_string(++page) + ".html";
            notesServer().serve(path,
                                "<!doctype html><html><head><title>Release notes</title></head><body>"
                                "<h2>What's new</h2><ul><li>Faster start-up on large libraries.</li>"
                                "<li>The update window remembers its size.</li><li>Fixes a crash when a "
                                "download is cancelled.</li></ul><h3>Known issues</h3><p>Page " +
                                    std::to_string(page) + ".</p></body></html>",
                                "text/html");
            rewritten += text.mid(from, found.capturedStart() - from) + found.captured(1) +
                         QString::fromStdString(notesServer().url(path)) + found.captured(3);
            from = found.capturedEnd();
        }
        rewritten += text.mid(from);
        const QByteArray bytes = rewritten.toUtf8();
        QFile out(folder + QLatin1Char('/') + file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("could not write a feed");
        Feed feed{file, {}};
        try {
            const auto parsed =
                CastwardenKit::AppcastParser::parse(std::string_view(bytes.constData(), size_t(bytes.size())),
                                                    "file://" + out.fileName().toStdString(), {}, {});
            // As the notes area chooses on its own: inline notes first, else the link.
            for (const CastwardenKit::SparkleRelease& release : parsed.items)
                feed.releases.push_back(release.hasInlineNotes()         ? Notes::inlineNotes
                                        : release.hasExternalNotesLink() ? Notes::external
                                                                         : Notes::none);
            feed.parsed = true;
        } catch (const std::exception&) {
        }
        feeds.push_back(std::move(feed));
    }
    return feeds;
}

// A private library for the program: feeds.json in its data folder, the feed files beside it, apps
// named so that the list shows them in the order they are made.
struct Library {
    CastwardenTest::TemporaryFolder folder;
    std::vector<Feed> feeds;
    // For each app in list order: its feed, or -1 when its feed file is missing.
    std::vector<int> feedOf;

    QString path(const QString& name) const {
        return QString::fromStdString(folder.path().string()) + QLatin1Char('/') + name;
    }

    explicit Library(int count) {
        for (const char* name : {"feeds", "data/Castwarden", "config", "runtime"})
            QDir().mkpath(path(QLatin1String(name)));
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        feeds = writeFeeds(path(QStringLiteral("feeds")));
        QByteArray json = "[";
        for (int index = 0; index < count; ++index) {
            const bool failed = index % failedFeedEvery == failedFeedEvery / 2;
            feedOf.push_back(failed ? -1 : index % int(feeds.size()));
            const QString file =
                failed ? QStringLiteral("moved-%1.xml").arg(index) : feeds[size_t(feedOf.back())].fileName;
            if (index)
                json += ',';
            json += "{\"id\":\"" + QByteArray::fromStdString(CastwardenKit::UUID::random().uuidString()) +
                    "\",\"name\":\"App " + QByteArray::number(100000 + index) + "\",\"feedURL\":\"file://" +
                    path(QStringLiteral("feeds/") + file).toUtf8() +
                    "\",\"category\":\"My Apps\",\"company\":\"Company " + QByteArray::number(index % 17) +
                    "\",\"notes\":\"\"}";
        }
        json += "]";
        QFile out(path(QStringLiteral("data/Castwarden/feeds.json")));
        if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size())
            qFatal("could not write the library");
    }

    // The notes the app at `position` shows at `release`.
    Notes kind(int position, int release = 0) const {
        const int feed = feedOf[size_t(position)];
        if (feed < 0 || !feeds[size_t(feed)].parsed)
            return Notes::failed;
        if (size_t(release) >= feeds[size_t(feed)].releases.size())
            return Notes::none;
        return feeds[size_t(feed)].releases[size_t(release)];
    }
    int releaseCount(int position) const {
        const int feed = feedOf[size_t(position)];
        return feed < 0 ? 0 : int(feeds[size_t(feed)].releases.size());
    }
};

// A program started as the user's desktop starts it, over the library; it is ended when dropped.
struct Process {
    QProcess process;
    Clock::time_point started;

    Process(const QString& program, const Library& library) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), library.path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), library.path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), library.path(QStringLiteral("runtime")));
        // Its own window every time: a session bus could hand the start to a window already open.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        started = Clock::now();
        process.start(program, {});
        if (!process.waitForStarted(30000))
            qFatal("could not start %s", qPrintable(program));
    }
    ~Process() {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    int pid() const { return int(process.processId()); }
};

// --- First pixels ------------------------------------------------------------------------------------

// From the process's start to the first drawing into one of its windows, in milliseconds; -1 when
// none came within a minute.
double firstPixels(Process& started) {
    const auto deadline = started.started + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        screen().readUntil(Clock::now() + std::chrono::milliseconds(5));
        const std::vector<ProgramDamage::Drawn> drawn = screen().take(started.pid());
        if (!drawn.empty())
            return CastwardenBench::milliseconds(drawn.front().arrived - started.started);
    }
    return -1;
}

void measureFirstPixels(benchmark::State& benchState, int apps) {
    if (!screen().usable()) {
        benchState.SkipWithError("the X server has no DAMAGE extension");
        return;
    }
    const Library library(apps);
    std::vector<double> plain;
    std::vector<double> program;
    for (auto _ : benchState) {
        double yardstick = -1;
        {
            Process probe(QStringLiteral(CASTWARDEN_PLAIN_WINDOW_PROBE), library);
            yardstick = firstPixels(probe);
        }
        double window = -1;
        {
            Process castwarden(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), library);
            window = firstPixels(castwarden);
        }
        if (yardstick < 0 || window < 0) {
            benchState.SkipWithError("a process drew nothing within a minute");
            return;
        }
        plain.push_back(yardstick);
        program.push_back(window);
        benchState.SetIterationTime(window / 1000.0);
    }
    const double ratio = median(program) / median(plain);
    std::printf("  first pixels after start, %d apps (%zu pairs): %.1f ms = %.2fx a plain Widgets window "
                "(%.1f ms) (target <= 2x, aim 1.5x)\n",
                apps, program.size(), median(program), ratio, median(plain));
    std::fflush(stdout);
    benchState.counters["program_ms"] = median(program);
    benchState.counters["plain_ms"] = median(plain);
    benchState.counters["x_plain"] = ratio;
    benchState.SetLabel("castwarden-app first pixels, " + std::to_string(apps) +
                        " apps: " + std::to_string(ratio).substr(0, 4) +
                        "x a plain Widgets window (target <= 2x, aim 1.5x)");
}

void BM_ProgramFirstPixels(benchmark::State& benchState) {
    measureFirstPixels(benchState, int(benchState.range(0)));
}
BENCHMARK(BM_ProgramFirstPixels)
    ->Arg(appCount)
    ->Iterations(firstPixelPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramFirstPixels)
    ->Arg(largeAppCount)
    ->Iterations(firstPixelPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- The program's updates ---------------------------------------------------------------------------

// Whether every update of each input is listed (CASTWARDEN_BENCH_TRACE=1).
bool tracing() {
    static const bool traceAll = qEnvironmentVariableIsSet("CASTWARDEN_BENCH_TRACE");
    return traceAll;
}

// Milliseconds from one server time to a later one (the server's clock is 32 bits of milliseconds).
double serverMs(std::uint32_t from, std::uint32_t to) {
    return double(std::int32_t(to - from));
}

// What one input caused, on the server's clock from the input: its paints (drawings the server
// reported within 2 ms of each other are one paint, the rectangles of one flush), inside and outside
// the notes, as one chain of paints each within the settle period of the last.
struct Outcome {
    // To the end of the first paint, and of the last: the input has settled then.
    double firstMs = 0;
    double ms = 0;
    // To the last paint outside the notes: the window's own part, which for a page from the network
    // ends before the page has come.
    double windowMs = 0;
    int outside = 0;
    int notes = 0;
    std::map<std::string, int> outsideRegions;

    bool drew() const { return outside + notes > 0; }
};

// How the paints of one input are told apart from what comes after.
struct Chain {
    // Each paint of the input within this of the last.
    int gapMs = CastwardenBench::quietMs;
    // The first within this of the input.
    int firstWaitMs = 1000;
    // A text field's caret blinks on its own: a paint of nothing but a caret's place is not the input's.
    bool passOverCaret = false;
};

// A paint no larger than a text caret's place.
bool caretSized(const QRect& rect) {
    return rect.width() <= 12 && rect.height() <= 24;
}

// Reads what process `pid` draws until it has drawn nothing for the chain's gap (or, before its first
// drawing, for its first wait), and returns it.
std::vector<ProgramDamage::Drawn> collect(int pid, const Chain& chain = {}) {
    std::vector<ProgramDamage::Drawn> drawn;
    const Clock::time_point began = Clock::now();
    const auto deadline =
        began + std::chrono::milliseconds(CastwardenBench::settleTimeoutMs + chain.firstWaitMs);
    Clock::time_point last = began;
    bool counted = false;
    for (;;) {
        screen().readUntil(Clock::now() + std::chrono::milliseconds(2));
        // The clipboard this process offers is read from it meanwhile.
        QCoreApplication::processEvents();
        for (const ProgramDamage::Drawn& each : screen().take(pid)) {
            drawn.push_back(each);
            if (chain.passOverCaret && caretSized(each.rect))
                continue;
            counted = true;
            last = each.arrived;
        }
        const Clock::time_point now = Clock::now();
        const auto wait =
            std::chrono::milliseconds(counted ? chain.gapMs : std::max(chain.firstWaitMs, chain.gapMs));
        if (now - last > wait || now > deadline)
            return drawn;
    }
}

// Lets process `pid` finish what it draws.
void drain(int pid) {
    collect(pid);
}

// The paints of one input, a chain each within the chain's gap of the last.
Outcome settle(int pid, std::uint32_t input, bool traced = true, const Chain& chain = {}) {
    const std::vector<ProgramDamage::Drawn> drawn = collect(pid, chain);
    std::vector<QRect> notesPlaces;
    for (const ProgramDamage::Drawn& each : drawn)
        if (isNotesView(each.rect) &&
            std::find(notesPlaces.begin(), notesPlaces.end(), each.rect) == notesPlaces.end())
            notesPlaces.push_back(each.rect);
    if (notesPlaces.empty())
        notesPlaces.push_back(notesView);
    const bool trace = traced && tracing();
    Outcome outcome;
    std::optional<std::uint32_t> previousEnd;
    for (size_t first = 0; first < drawn.size();) {
        size_t end = first + 1;
        while (end < drawn.size() && serverMs(drawn[end - 1].serverTime, drawn[end].serverTime) <= 2)
            ++end;
        const std::uint32_t paintEnd = drawn[end - 1].serverTime;
        const size_t paintStart = first;
        first = end;
        // Drawn before the input (still on its way when the input went), or after the chain ended.
        if (serverMs(input, paintEnd) < 0)
            continue;
        if (chain.passOverCaret &&
            std::all_of(drawn.begin() + std::ptrdiff_t(paintStart), drawn.begin() + std::ptrdiff_t(end),
                        [](const ProgramDamage::Drawn& each) { return caretSized(each.rect); }))
            continue;
        if (previousEnd && serverMs(*previousEnd, paintEnd) > chain.gapMs)
            break;
        bool outside = false;
        std::string regions;
        std::string rects;
        for (size_t index = paintStart; index < end; ++index) {
            const QRect& rect = drawn[index].rect;
            rects += ' ';
            rects += std::to_string(rect.x()) + ',' + std::to_string(rect.y()) + ' ' +
                     std::to_string(rect.width()) + 'x' + std::to_string(rect.height());
            if (std::any_of(notesPlaces.begin(), notesPlaces.end(),
                            [&rect](const QRect& place) { return place.contains(rect); }))
                continue;
            outside = true;
            const std::string region = regionOf(rect);
            if (regions.find(region) == std::string::npos) {
                if (!regions.empty())
                    regions += ", ";
                regions += region;
            }
        }
        const double at = serverMs(input, paintEnd);
        if (!previousEnd)
            outcome.firstMs = at;
        outcome.ms = at;
        previousEnd = paintEnd;
        if (outside) {
            ++outcome.outside;
            outcome.windowMs = at;
            ++outcome.outsideRegions[regions];
        } else {
            ++outcome.notes;
        }
        if (trace) {
            std::string what = outside ? "window, " : "notes only";
            what += regions;
            std::fprintf(stderr, "  paint ending %.0f ms after the input, %s:%s\n", at, what.c_str(),
                         rects.c_str());
        }
    }
    return outcome;
}

// Sends an input and returns the server's time of it: that of the last of its `presses` key or
// button presses.
template <typename Send> std::uint32_t sent(std::size_t presses, Send send) {
    screen().forgetPresses();
    send();
    const std::optional<std::uint32_t> time =
        screen().pressTime(presses, Clock::now() + std::chrono::seconds(5));
    if (!time)
        qFatal("the server did not report the input's presses");
    return *time;
}

std::uint32_t sentChord(const std::vector<xcb_keysym_t>& keys) {
    return sent(keys.size(), [&keys] { input().chord(keys); });
}

std::uint32_t sentClick(QPoint point) {
    return sent(1, [point] { input().click(point); });
}

// A yardstick, started once beside the program: a line edit above a bare engine view, typed into
// through the server and timed from outside as the program is. `engine` is "program" (prepared as the
// program's notes engine is) or "defaults" (Qt's); `row` puts the two one above the other.
struct LineEditBaseline {
    QProcess process;
    xcb_window_t window = 0;
    int letters = 0;
    // Letters typed before the field is emptied again, untimed.
    static constexpr int lettersPerLine = 40;

    LineEditBaseline(const QString& engine, int row) {
        // The engine's renderer refuses to start as root with its sandbox on; the program turns it
        // off for itself there, and the baseline is given the same.
        if (::geteuid() == 0) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
            environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                               environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")) +
                                   QStringLiteral(" --no-sandbox"));
            process.setProcessEnvironment(environment);
        }
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral(CASTWARDEN_LINE_EDIT_BASELINE_PROBE), {engine, QString::number(row)});
        while (!process.canReadLine())
            if (!process.waitForReadyRead(90000))
                qFatal("the line-edit baseline did not start");
        if (process.readLine().trimmed() != "ready")
            qFatal("the line-edit baseline did not start");
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!window && Clock::now() < deadline) {
            screen().readUntil(Clock::now() + std::chrono::milliseconds(20));
            window = screen().mainWindow(pid());
        }
        if (!window)
            qFatal("the line-edit baseline shows no window");
    }
    ~LineEditBaseline() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }
    LineEditBaseline(const LineEditBaseline&) = delete;
    LineEditBaseline& operator=(const LineEditBaseline&) = delete;

    int pid() const { return int(process.processId()); }

    // One letter typed, once the window has the keyboard.
    Outcome type() {
        screen().focus(window);
        if (letters == lettersPerLine) {
            input().chord({controlKey, xcb_keysym_t(0x61)});
            input().chord({xcb_keysym_t(0xff08)});
            letters = 0;
        }
        drain(pid());
        const std::uint32_t time = sentChord({xcb_keysym_t(0x61 + letters % 26)});
        ++letters;
        return settle(pid(), time, false);
    }
};

// One letter typed into each yardstick.
struct Typed {
    Outcome likeProgram;
    Outcome defaults;
};

// The program over the 200-app library and the typing baselines beside it, started once.
struct Scene {
    Library library{appCount};
    std::unique_ptr<Process> program;
    std::unique_ptr<LineEditBaseline> typing;
    std::unique_ptr<LineEditBaseline> typingDefaults;
    xcb_window_t window = 0;
    // Where the app list's selection is.
    int position = 0;
    // When the selection last came to an app whose feed file is not there: the window then says in a
    // banner that it cannot watch the file, and the banner leaves on its own a few seconds later.
    std::optional<Clock::time_point> missingFileBannerShown;
    QString problem;

    Scene() {
        typing = std::make_unique<LineEditBaseline>(QStringLiteral("program"), 0);
        typingDefaults = std::make_unique<LineEditBaseline>(QStringLiteral("defaults"), 1);
        program = std::make_unique<Process>(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), library);
        // Its start-up, the notes engine's and the first feeds' loads are not what these figures ask
        // about: wait until it has drawn nothing for three seconds.
        const auto deadline = Clock::now() + std::chrono::seconds(90);
        Clock::time_point last = Clock::now();
        while (Clock::now() < deadline && Clock::now() - last < std::chrono::seconds(3)) {
            screen().readUntil(Clock::now() + std::chrono::milliseconds(20));
            if (!screen().take(program->pid()).empty())
                last = Clock::now();
            if (!window)
                window = screen().mainWindow(program->pid());
        }
        CastwardenTest::XClient& x = input();
        const std::optional<QRect> geometry = window ? x.screenGeometry(window) : std::nullopt;
        if (!geometry || *geometry != programWindow) {
            problem = QStringLiteral("the program's window is not at 1240x760 on the screen's corner, "
                                     "where the notes area's place is known");
            return;
        }
        // A click on the first app gives the list the keyboard, as the user's first click does.
        screen().focus(window);
        x.click(rowAtTop(0));
        quiet();
    }

    void quiet() { drain(program->pid()); }

    // Says where the selection has come to.
    void select(int at) {
        position = at;
        if (library.kind(at) == Notes::failed)
            missingFileBannerShown = Clock::now();
    }

    // The banner's leaving is drawn when its time is up, in whatever input comes then, of which it is
    // no part: an input is sent only once a banner shown before it has left.
    void waitOutBanner() {
        if (!missingFileBannerShown)
            return;
        const Clock::time_point gone = *missingFileBannerShown + std::chrono::milliseconds(bannerLeavesAfterMs);
        while (Clock::now() < gone) {
            screen().readUntil(std::min(gone, Clock::now() + std::chrono::milliseconds(20)));
            screen().take(program->pid());
        }
        missingFileBannerShown.reset();
        quiet();
    }

    // One input after a keystroke of each baseline: the program gets the keyboard back and goes quiet
    // first, as after the user's click into it. `send` sends the input and returns its server time.
    template <typename Prepare, typename Send>
    Outcome measure(Typed& baseline, Prepare prepare, Send send, const Chain& chain = {}) {
        baseline = {typing->type(), typingDefaults->type()};
        screen().focus(window);
        prepare();
        waitOutBanner();
        quiet();
        return settle(program->pid(), send(), true, chain);
    }
    Outcome measure(const std::vector<xcb_keysym_t>& keys, Typed& baseline) {
        return measure(
            baseline, [] {}, [&keys] { return sentChord(keys); });
    }

    // Moves the list's selection to `target` with the arrow keys, untimed.
    void moveTo(int target) {
        screen().focus(window);
        while (position != target) {
            input().chord({position < target ? downKey : upKey});
            select(position + (position < target ? 1 : -1));
        }
        quiet();
    }
};

std::unique_ptr<Scene>& sceneSlot() {
    static std::unique_ptr<Scene> made;
    return made;
}

Scene& scene() {
    if (!sceneSlot())
        sceneSlot() = std::make_unique<Scene>();
    return *sceneSlot();
}

// The figures of many inputs, by the kind of notes each one showed, each beside the baselines typed
// just before it.
struct Figures {
    struct Kind {
        std::vector<double> first;
        std::vector<double> settled;
        std::vector<double> windowSettled;
        std::vector<double> typedFirst;
        std::vector<double> typed;
        std::vector<double> typedDefaults;
        int outside = 0;
        int notes = 0;
    };
    std::map<Notes, Kind> kinds;
    std::map<std::string, int> outsideRegions;

    void add(Notes kind, const Outcome& outcome, const Typed& typed) {
        Kind& figures = kinds[kind];
        figures.first.push_back(outcome.firstMs);
        figures.settled.push_back(outcome.ms);
        figures.windowSettled.push_back(outcome.windowMs);
        figures.typedFirst.push_back(typed.likeProgram.firstMs);
        figures.typed.push_back(typed.likeProgram.ms);
        figures.typedDefaults.push_back(typed.defaults.ms);
        figures.outside += outcome.outside;
        figures.notes += outcome.notes;
        for (const auto& [regions, count] : outcome.outsideRegions)
            outsideRegions[regions] += count;
    }

    // One line per kind, and the counters of each. The targets, where the input has them: settled
    // within `timesTyping` the baseline's settle time for the kinds `targeted` names, in at most
    // `windowPaints` paints outside the notes (0: none asked). The ratio to the baseline whose engine
    // runs as the program's does comes first; the one to the baseline with Qt's defaults after it.
    void report(benchmark::State& benchState, const std::string& what, const std::vector<Notes>& targeted,
                double timesTyping, int windowPaints) {
        std::vector<double> all;
        std::string label = what + ":";
        for (const Notes kind : allKinds) {
            const auto found = kinds.find(kind);
            if (found == kinds.end() || found->second.settled.empty())
                continue;
            const Kind& figures = found->second;
            const double inputs = double(figures.settled.size());
            all.insert(all.end(), figures.settled.begin(), figures.settled.end());
            const double typed = median(figures.typed);
            const double typedDefaults = median(figures.typedDefaults);
            const double ratio = median(figures.settled) / typed;
            const double ratioDefaults = median(figures.settled) / typedDefaults;
            const double windowRatio = median(figures.windowSettled) / typed;
            const double outsidePer = double(figures.outside) / inputs;
            const double notesPer = double(figures.notes) / inputs;
            const std::string prefix = std::string(kindName(kind)) + "_";
            benchState.counters[prefix + "first_ms"] = median(figures.first);
            benchState.counters[prefix + "ms"] = median(figures.settled);
            benchState.counters[prefix + "x_typing"] = ratio;
            benchState.counters[prefix + "x_typing_qt_defaults"] = ratioDefaults;
            benchState.counters[prefix + "window_x_typing"] = windowRatio;
            benchState.counters[prefix + "window_paints"] = outsidePer;
            benchState.counters[prefix + "notes_paints"] = notesPer;
            benchState.counters[prefix + "typing_ms"] = typed;
            benchState.counters[prefix + "typing_qt_defaults_ms"] = typedDefaults;
            const bool target = std::find(targeted.begin(), targeted.end(), kind) != targeted.end();
            std::string ratioTarget;
            std::string paintTarget;
            if (target) {
                char text[64];
                std::snprintf(text, sizeof(text), " (target <= %.0fx)", timesTyping);
                ratioTarget = text;
                if (windowPaints > 0) {
                    std::snprintf(text, sizeof(text), " (target <= %d)", windowPaints);
                    paintTarget = text;
                }
            }
            std::printf("  %s, %s notes (%zu inputs): first paint %.1f ms, settled %.1f ms = %.2fx typing "
                        "(%.1f ms), %.2fx typing with Qt's defaults (%.1f ms)%s; %.1f window paints%s + %.1f "
                        "notes paints; the window's own paints settled %.1f ms = %.2fx typing. Typing beside "
                        "them: first paint %.1f ms\n",
                        what.c_str(), kindName(kind), figures.settled.size(), median(figures.first),
                        median(figures.settled), ratio, typed, ratioDefaults, typedDefaults,
                        ratioTarget.c_str(), outsidePer, paintTarget.c_str(), notesPer,
                        median(figures.windowSettled), windowRatio, median(figures.typedFirst));
            label += std::string(" ") + kindName(kind) + " " + std::to_string(ratio).substr(0, 4) + "x";
        }
        for (const auto& [regions, count] : outsideRegions)
            std::printf("    window paints drawing %s: %d\n", regions.c_str(), count);
        std::fflush(stdout);
        benchState.SetIterationTime(median(all) / 1000.0);
        benchState.SetLabel(label + " typing");
    }
};

const std::vector<Notes> inlineOrNone{Notes::inlineNotes, Notes::none};
const std::vector<Notes> everyKind{allKinds.begin(), allKinds.end()};

bool ready(benchmark::State& benchState) {
    if (!screen().usable() || !input().usable()) {
        benchState.SkipWithError("no DAMAGE or input extension, or no keyboard input, on the X server");
        return false;
    }
    if (!scene().problem.isEmpty()) {
        benchState.SkipWithError(qPrintable(scene().problem));
        return false;
    }
    return true;
}

void trace(const char* what, int position, Notes kind) {
    if (tracing())
        std::fprintf(stderr, "  (the paints above: %s app %d, %s notes)\n", what, position, kindName(kind));
}

// The typing baselines alone: one letter typed into each line edit in turn, each right after the last.
void BM_TypingBaseline(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    struct Series {
        const char* name;
        LineEditBaseline* probe;
        std::vector<double> first;
        std::vector<double> settled;
        int paints = 0;
    };
    std::array<Series, 2> series{
        {{"its engine prepared as the program's notes engine", scene().typing.get(), {}, {}, 0},
         {"Qt's defaults", scene().typingDefaults.get(), {}, {}, 0}}};
    for (auto _ : benchState) {
        for (int key = 0; key < viewSwitchPairs; ++key) {
            for (Series& each : series) {
                const Outcome typed = each.probe->type();
                each.first.push_back(typed.firstMs);
                each.settled.push_back(typed.ms);
                each.paints += typed.outside + typed.notes;
            }
        }
    }
    for (const Series& each : series)
        std::printf(
            "  typing into a line edit above a bare QWebEngineView, %s (%zu keys): first paint %.1f ms, "
            "settled %.1f ms, %.1f paints\n",
            each.name, each.settled.size(), median(each.first), median(each.settled),
            double(each.paints) / double(each.settled.size()));
    std::fflush(stdout);
    benchState.counters["first_ms"] = median(series[0].first);
    benchState.counters["ms"] = median(series[0].settled);
    benchState.counters["paints"] = double(series[0].paints) / double(series[0].settled.size());
    benchState.counters["qt_defaults_first_ms"] = median(series[1].first);
    benchState.counters["qt_defaults_ms"] = median(series[1].settled);
    benchState.counters["qt_defaults_paints"] = double(series[1].paints) / double(series[1].settled.size());
    benchState.SetIterationTime(median(series[0].settled) / 1000.0);
    benchState.SetLabel("the yardsticks of every figure below");
}
BENCHMARK(BM_TypingBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Down in the app list, from the first app on, by the notes of the app it selects.
void BM_ProgramSelection(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    Scene& at = scene();
    Figures figures;
    for (auto _ : benchState) {
        at.moveTo(0);
        for (int step = 0; step < selectionSteps; ++step) {
            Typed typed;
            const Outcome outcome = at.measure({downKey}, typed);
            at.select(at.position + 1);
            figures.add(at.library.kind(at.position), outcome, typed);
            trace("Down onto", at.position, at.library.kind(at.position));
        }
    }
    figures.report(benchState, "Down in the app list (200 apps)", inlineOrNone, 2, 2);
}
BENCHMARK(BM_ProgramSelection)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A click on the app below the selection, ten in a row down the list from rows that scrolled in, by
// the notes of the app it selects.
void BM_ProgramClick(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    Scene& at = scene();
    Figures figures;
    for (auto _ : benchState) {
        for (int sweep = 0; sweep < clickSweeps; ++sweep) {
            // Down from far enough above leaves `last` at the list's bottom edge; the ten rows above it
            // stay where they are while the selection goes up to the first of them.
            const int last = clickRowsPerSweep * 2 + sweep * 30;
            at.moveTo(std::max(0, last - clickRowsPerSweep * 2));
            at.moveTo(last);
            at.moveTo(last - clickRowsPerSweep);
            for (int row = last - clickRowsPerSweep + 1; row <= last; ++row) {
                Typed typed;
                const Outcome outcome = at.measure(
                    typed, [] {}, [row, last] { return sentClick(rowAtBottom(last - row)); });
                at.select(row);
                figures.add(at.library.kind(row), outcome, typed);
                trace("click on", row, at.library.kind(row));
            }
        }
    }
    figures.report(benchState, "click on the next app (200 apps)", inlineOrNone, 2, 2);
}
BENCHMARK(BM_ProgramClick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl+[ and Ctrl+] through each feed of the corpus with four releases or more: older to its oldest
// release, then newer back to its newest, by the notes of the release each step shows.
void BM_ProgramReleaseSteps(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    Scene& at = scene();
    Figures older;
    Figures newer;
    for (auto _ : benchState) {
        std::vector<int> seen;
        for (int position = selectionSteps + 1; position < appCount; ++position) {
            const int feed = at.library.feedOf[size_t(position)];
            const int releases = at.library.releaseCount(position);
            if (releases < 4 || std::find(seen.begin(), seen.end(), feed) != seen.end())
                continue;
            seen.push_back(feed);
            at.moveTo(position);
            int release = 0;
            while (release + 1 < releases) {
                Typed typed;
                const Outcome outcome = at.measure({controlKey, bracketLeft}, typed);
                if (!outcome.drew())
                    break;
                ++release;
                older.add(at.library.kind(position, release), outcome, typed);
            }
            for (; release > 0; --release) {
                Typed typed;
                const Outcome outcome = at.measure({controlKey, bracketRight}, typed);
                newer.add(at.library.kind(position, release - 1), outcome, typed);
            }
        }
    }
    older.report(benchState, "Ctrl+[ (older release)", everyKind, 2, 0);
    newer.report(benchState, "Ctrl+] (newer release)", everyKind, 2, 0);
}
BENCHMARK(BM_ProgramReleaseSteps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl+1 back to the preview from the dashboard (range 1), or Ctrl+2 to the dashboard (range 2); the
// way there is not timed.
void BM_ProgramViewSwitch(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    const bool toPreview = benchState.range(0) == 1;
    const xcb_keysym_t away = toPreview ? 0x32 : 0x31;
    const xcb_keysym_t timed = toPreview ? 0x31 : 0x32;
    Scene& at = scene();
    Figures figures;
    for (auto _ : benchState) {
        for (int pair = 0; pair < viewSwitchPairs; ++pair) {
            Typed typed;
            const Outcome outcome = at.measure(
                typed,
                [away] {
                    input().chord({controlKey, away});
                },
                [timed] {
                    return sentChord({controlKey, timed});
                });
            figures.add(at.library.kind(at.position), outcome, typed);
        }
        input().chord({controlKey, 0x31});
        at.quiet();
    }
    if (toPreview)
        figures.report(benchState, "Ctrl+1 (dashboard to preview)", everyKind, 2, 2);
    else
        figures.report(benchState, "Ctrl+2 (preview to dashboard)", everyKind, 2, 0);
}
BENCHMARK(BM_ProgramViewSwitch)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A paste of many "Name | URL" lines into the bulk-paste sheet (Ctrl+V, from the clipboard this process
// offers), to the end of the paints that show the text and the status line's count, however long the
// paste holds the window up, the blinks of the editor's caret passed over; the sheet is opened before
// and cancelled after, untimed.
void BM_ProgramBulkPaste(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    const int lines = int(benchState.range(0));
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("App %1 | https://feeds.example/%1/appcast.xml\n").arg(line);
    QGuiApplication::clipboard()->setText(text);
    Scene& at = scene();
    std::vector<double> settled;
    std::vector<double> typed;
    int paints = 0;
    for (auto _ : benchState) {
        for (int pair = 0; pair < pastePairs; ++pair) {
            Typed baseline;
            const Outcome outcome = at.measure(
                baseline, [] { input().click(bulkPasteButton); },
                [] {
                    return sentChord({controlKey, xcb_keysym_t(0x76)});
                },
                Chain{CastwardenBench::quietMs, pasteWaitMs, true});
            settled.push_back(outcome.ms);
            typed.push_back(baseline.likeProgram.ms);
            paints += outcome.outside + outcome.notes;
            input().chord({escapeKey});
            at.quiet();
        }
    }
    const double ratio = median(settled) / median(typed);
    benchState.counters["ms"] = median(settled);
    benchState.counters["x_typing"] = ratio;
    benchState.counters["paints"] = double(paints) / double(settled.size());
    std::printf(
        "  paste of %d lines into the bulk-paste sheet (%zu pastes): status line drawn %.1f ms after the "
        "paste (target <= 200 ms), %.1f paints; %.2fx typing (%.1f ms)\n",
        lines, settled.size(), median(settled), double(paints) / double(settled.size()), ratio,
        median(typed));
    std::fflush(stdout);
    benchState.SetIterationTime(median(settled) / 1000.0);
    benchState.SetLabel("bulk paste of " + std::to_string(lines) + " lines (target <= 200 ms)");
}
BENCHMARK(BM_ProgramBulkPaste)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // The program's window, and the two baselines' windows beside it, one above the other.
        ownServer().start(2600, 1600);
        if (!ownServer().problem.isEmpty()) {
            std::printf("ProgramOnScreenBench: skipped, no X display: %s\n", qPrintable(ownServer().problem));
            return 0;
        }
        qputenv("DISPLAY", ownServer().display);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // A Gui application, so that it can offer the clipboard the bulk paste reads.
    QGuiApplication application(argc, argv);
    std::printf("ProgramOnScreenBench on X display %s; each figure beside its target\n",
                qgetenv("DISPLAY").constData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The program and the baseline end before the server they draw on.
    sceneSlot().reset();
    ownServer().stop();
    return 0;
}
