// The window program as the user starts and uses it: castwarden-app, built as shipped, runs as a
// process of its own on an X server, over a private library of the repository's real appcasts as
// local feed files (200 apps; 10,000 for a second start-up figure), their external notes pages
// served from 127.0.0.1. Keys and clicks go to it through XTEST, as from a keyboard and a mouse, and
// every update is timed by what the server reports drawn into the program's windows (DAMAGE): a key
// has settled once nothing has been drawn for the baseline's quiet period, and its figure runs to the
// last drawing before that. Nothing in the program is built or changed for it.
//
// The yardsticks are the window benchmarks' own: the typing baseline probe (one character typed into
// a bare QWebEngineView, caret blink off), interleaved pair by pair, and the plain window probe, a
// bare Widgets window started as a process and timed here the same way as the program, from its
// start to the first drawing the server reports.
//
// Without a display it starts an Xvfb of its own; where it cannot, it says why and measures nothing.
#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/support/UUID.h"
#include "support/ProgramDamage.h"
#include "support/SettleRule.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"
#include "support/TypingBaseline.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using CastwardenBench::median;
using CastwardenBench::ProgramDamage;
using Clock = ProgramDamage::Clock;

constexpr int appCount = 200;
constexpr int largeAppCount = 10000;
constexpr int firstPixelPairs = 8;
constexpr int largeFirstPixelPairs = 5;
constexpr int selectionSteps = 60;
constexpr int viewSwitchPairs = 12;
// Every 25th app's feed file is missing, so that its feed fails to load, as a moved feed does.
constexpr int failedFeedEvery = 25;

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

// The parts of the window around the notes at that size, to name what an update outside them drew.
struct Region {
    const char* name;
    QRect rect;
};
const std::array<Region, 9> layout{{
    {"toolbar", QRect(0, 0, 1240, 60)},
    {"sidebar", QRect(0, 60, 265, 700)},
    {"preview pickers", QRect(265, 60, 645, 70)},
    {"card header", QRect(315, 130, 540, 176)},
    {"card buttons", QRect(315, 546, 540, 60)},
    {"card frame", QRect(265, 130, 645, 476)},
    {"feed strip", QRect(265, 606, 645, 50)},
    {"inspector", QRect(910, 60, 330, 700)},
    {"preview column", QRect(265, 656, 645, 104)},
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

enum class Notes { inlineNotes, external, none };
constexpr std::array<Notes, 3> allKinds{Notes::inlineNotes, Notes::external, Notes::none};

const char* kindName(Notes kind) {
    switch (kind) {
    case Notes::inlineNotes:
        return "inline";
    case Notes::external:
        return "external";
    case Notes::none:
        return "none/failed";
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
        if (feed < 0 || size_t(release) >= feeds[size_t(feed)].releases.size())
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
    benchState.counters["program_ms"] = median(program);
    benchState.counters["plain_ms"] = median(plain);
    benchState.counters["x_plain"] = ratio;
    benchState.SetLabel("castwarden-app first pixels, " + std::to_string(apps) + " apps: " +
                        std::to_string(ratio).substr(0, 4) + "x a plain Widgets window (target <= 2x)");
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
    ->Iterations(largeFirstPixelPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- The program's updates ---------------------------------------------------------------------------

// Whether every update of each input is listed (CASTWARDEN_BENCH_TRACE=1).
bool tracing() {
    static const bool traceAll = qEnvironmentVariableIsSet("CASTWARDEN_BENCH_TRACE");
    return traceAll;
}

// What one input caused: the time to its last drawing, and its updates (drawings the server reported
// within 2 ms of each other are one update, the rectangles of one flush) inside and outside the notes.
struct Outcome {
    double ms = 0;
    // To the last update outside the notes: the window's own part, which for a page from the network
    // ends before the page has come.
    double windowMs = 0;
    int outside = 0;
    int notes = 0;
    std::map<std::string, int> outsideRegions;
};

Outcome settle(int pid, Clock::time_point sent, bool traced = true) {
    std::vector<ProgramDamage::Drawn> drawn;
    const auto deadline = sent + std::chrono::milliseconds(CastwardenBench::settleTimeoutMs);
    Clock::time_point last = sent;
    for (;;) {
        screen().readUntil(Clock::now() + std::chrono::milliseconds(2));
        for (const ProgramDamage::Drawn& each : screen().take(pid)) {
            drawn.push_back(each);
            last = each.arrived;
        }
        const Clock::time_point now = Clock::now();
        if (now - last > std::chrono::milliseconds(CastwardenBench::quietMs) || now > deadline)
            break;
    }
    Outcome outcome;
    outcome.ms = CastwardenBench::milliseconds(last - sent);
    std::vector<QRect> notesPlaces;
    for (const ProgramDamage::Drawn& each : drawn)
        if (isNotesView(each.rect) &&
            std::find(notesPlaces.begin(), notesPlaces.end(), each.rect) == notesPlaces.end())
            notesPlaces.push_back(each.rect);
    if (notesPlaces.empty())
        notesPlaces.push_back(notesView);
    const bool trace = traced && tracing();
    for (size_t first = 0; first < drawn.size();) {
        size_t end = first + 1;
        while (end < drawn.size() && drawn[end].serverTime - drawn[end - 1].serverTime <= 2)
            ++end;
        bool outside = false;
        std::string regions;
        std::string rects;
        for (size_t index = first; index < end; ++index) {
            const QRect& rect = drawn[index].rect;
            rects += " " + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
                     std::to_string(rect.width()) + "x" + std::to_string(rect.height());
            if (std::any_of(notesPlaces.begin(), notesPlaces.end(),
                            [&rect](const QRect& place) { return place.contains(rect); }))
                continue;
            outside = true;
            const std::string region = regionOf(rect);
            if (regions.find(region) == std::string::npos)
                regions += (regions.empty() ? "" : ", ") + region;
        }
        if (outside) {
            ++outcome.outside;
            outcome.windowMs = CastwardenBench::milliseconds(drawn[end - 1].arrived - sent);
            ++outcome.outsideRegions[regions];
        } else {
            ++outcome.notes;
        }
        if (trace)
            std::fprintf(stderr, "  update %.1f ms after the input, %s:%s\n",
                         CastwardenBench::milliseconds(drawn[end - 1].arrived - sent),
                         outside ? ("outside the notes, " + regions).c_str() : "notes only", rects.c_str());
        first = end;
    }
    return outcome;
}

// The program over the 200-app library and the typing baseline beside it, started once.
struct Scene {
    Library library{appCount};
    std::unique_ptr<Process> program;
    std::unique_ptr<CastwardenBench::TypingBaseline> typing;
    xcb_window_t window = 0;
    // Where the app list's selection is.
    int position = 0;
    QString problem;

    Scene() {
        typing = std::make_unique<CastwardenBench::TypingBaseline>(
            QStringLiteral(CASTWARDEN_TYPING_BASELINE_PROBE));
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
        x.click(QPoint(120, 195));
        quiet();
    }

    void quiet() { settle(program->pid(), Clock::now(), false); }

    // One input after a keystroke of the baseline: the program gets the keyboard back and goes quiet
    // first, as after the user's click into it.
    template <typename Prepare>
    Outcome measure(const std::vector<xcb_keysym_t>& keys, double& baseline, Prepare prepare) {
        baseline = typing->type();
        screen().focus(window);
        prepare();
        quiet();
        const Clock::time_point sent = Clock::now();
        input().chord(keys);
        return settle(program->pid(), sent);
    }
    Outcome measure(const std::vector<xcb_keysym_t>& keys, double& baseline) {
        return measure(keys, baseline, [] {});
    }

    // Moves the list's selection to `target` with the arrow keys, untimed.
    void moveTo(int target) {
        screen().focus(window);
        while (position != target) {
            input().chord({position < target ? downKey : xcb_keysym_t(0xff52)});
            position += position < target ? 1 : -1;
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

// The figures of many inputs, by the kind of notes each one showed.
struct Figures {
    std::map<Notes, std::vector<double>> settled;
    std::map<Notes, std::vector<double>> windowSettled;
    std::map<Notes, std::vector<double>> baseline;
    std::map<Notes, int> outside;
    std::map<Notes, int> notes;
    std::map<std::string, int> outsideRegions;

    void add(Notes kind, const Outcome& outcome, double typed) {
        settled[kind].push_back(outcome.ms);
        windowSettled[kind].push_back(outcome.windowMs);
        baseline[kind].push_back(typed);
        outside[kind] += outcome.outside;
        notes[kind] += outcome.notes;
        for (const auto& [regions, count] : outcome.outsideRegions)
            outsideRegions[regions] += count;
    }

    // One line per kind, and the counters of each; `target` is said beside the kinds it applies to.
    void report(benchmark::State& benchState, const std::string& what, bool inlineTarget,
                bool everyKindTarget) {
        std::vector<double> all;
        std::string label = what + ":";
        for (const Notes kind : allKinds) {
            const auto& times = settled[kind];
            if (times.empty())
                continue;
            all.insert(all.end(), times.begin(), times.end());
            const double ratio = median(times) / median(baseline[kind]);
            const double outsidePer = double(outside[kind]) / double(times.size());
            const std::string prefix = std::string(kindName(kind)) + "_";
            const double windowRatio = median(windowSettled[kind]) / median(baseline[kind]);
            benchState.counters[prefix + "ms"] = median(times);
            benchState.counters[prefix + "x_typing"] = ratio;
            benchState.counters[prefix + "window_x_typing"] = windowRatio;
            benchState.counters[prefix + "outside"] = outsidePer;
            benchState.counters[prefix + "notes"] = double(notes[kind]) / double(times.size());
            const bool target = everyKindTarget || (inlineTarget && kind == Notes::inlineNotes);
            std::printf("  %s, %s notes (%zu inputs): settled %.1f ms = %.2fx typing (%.1f ms)%s, "
                        "%.1f updates outside the notes%s, %.1f inside; the window's own updates "
                        "settled %.1f ms = %.2fx typing\n",
                        what.c_str(), kindName(kind), times.size(), median(times), ratio,
                        median(baseline[kind]), target ? " (target <= 2x)" : "", outsidePer,
                        target ? " (target <= 2)" : "", double(notes[kind]) / double(times.size()),
                        median(windowSettled[kind]), windowRatio);
            label += std::string(" ") + kindName(kind) + " " + std::to_string(ratio).substr(0, 4) + "x";
        }
        for (const auto& [regions, count] : outsideRegions)
            std::printf("    updates outside the notes drawing %s: %d\n", regions.c_str(), count);
        std::fflush(stdout);
        benchState.SetIterationTime(median(all) / 1000.0);
        benchState.SetLabel(label + " typing");
    }
};

bool ready(benchmark::State& benchState) {
    if (!screen().usable() || !input().usable()) {
        benchState.SkipWithError("no DAMAGE extension or no keyboard input on the X server");
        return false;
    }
    if (!scene().problem.isEmpty()) {
        benchState.SkipWithError(qPrintable(scene().problem));
        return false;
    }
    return true;
}

// Down in the app list, from the first app on, by the notes of the app it selects.
void BM_ProgramSelection(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    Scene& at = scene();
    Figures figures;
    for (auto _ : benchState) {
        at.moveTo(0);
        for (int step = 0; step < selectionSteps; ++step) {
            double typed = 0;
            const Outcome outcome = at.measure({downKey}, typed);
            ++at.position;
            figures.add(at.library.kind(at.position), outcome, typed);
            if (tracing())
                std::fprintf(stderr, "  (the updates above: Down onto app %d, %s notes)\n", at.position,
                             kindName(at.library.kind(at.position)));
        }
    }
    figures.report(benchState, "Down in the app list (200 apps)", true, false);
}
BENCHMARK(BM_ProgramSelection)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl+] through each feed of the corpus with four releases or more, from its oldest release, by the
// notes of the release it steps to.
void BM_ProgramReleaseSteps(benchmark::State& benchState) {
    if (!ready(benchState))
        return;
    Scene& at = scene();
    Figures figures;
    for (auto _ : benchState) {
        std::vector<int> seen;
        for (int position = selectionSteps + 1; position < appCount; ++position) {
            const int feed = at.library.feedOf[size_t(position)];
            const int releases = at.library.releaseCount(position);
            if (releases < 4 || std::find(seen.begin(), seen.end(), feed) != seen.end())
                continue;
            seen.push_back(feed);
            at.moveTo(position);
            // Older one step at a time, each one let finish, until a step changes nothing.
            int release = 0;
            while (release + 1 < releases) {
                const Clock::time_point sent = Clock::now();
                input().chord({controlKey, bracketLeft});
                const Outcome older = settle(at.program->pid(), sent, false);
                if (older.outside + older.notes == 0)
                    break;
                ++release;
            }
            for (; release > 0; --release) {
                double typed = 0;
                const Outcome outcome = at.measure({controlKey, bracketRight}, typed);
                figures.add(at.library.kind(position, release - 1), outcome, typed);
            }
        }
    }
    figures.report(benchState, "Ctrl+] (newer release)", false, true);
}
BENCHMARK(BM_ProgramReleaseSteps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl+1 back to the preview from the dashboard (range 1), or Ctrl+2 to the dashboard (range 2); the
// way back is not timed.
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
            double typed = 0;
            const Outcome outcome = at.measure({controlKey, timed}, typed, [away] {
                input().chord({controlKey, away});
            });
            figures.add(at.library.kind(at.position), outcome, typed);
        }
        input().chord({controlKey, 0x31});
        at.quiet();
    }
    figures.report(benchState, toPreview ? "Ctrl+1 (dashboard to preview)" : "Ctrl+2 (preview to dashboard)",
                   false, false);
}
BENCHMARK(BM_ProgramViewSwitch)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        ownServer().start(2200, 1000);
        if (!ownServer().problem.isEmpty()) {
            std::printf("ProgramOnScreenBench: skipped, no X display: %s\n", qPrintable(ownServer().problem));
            return 0;
        }
        qputenv("DISPLAY", ownServer().display);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication application(argc, argv);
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
