// The window as the user waits for it, on a real X server with the release notes' web view running:
// each figure runs from a key sent to the server (XTEST, as a keyboard) to the end of the last
// update of the window that the key causes, flushed and handled by the server. In the same run and
// interleaved with it, the baseline: one character typed into a bare QWebEngineView window. Also the
// first frame of the window program against a bare Widgets window, both whole processes timed from
// their start to their first pixels on the server.
//
// Without a display it starts an Xvfb of its own; where it cannot, it says why and measures nothing.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/MenuCommands.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/StateSeeding.h"
#include "support/AuditSamples.h"
#include "support/BenchApplication.h"
#include "support/ScreenUpdates.h"
#include "support/TemporaryFolder.h"
#include "support/TypingBaseline.h"
#include "support/WindowFeeds.h"
#include "support/XvfbServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Castwarden::AppState;
using CastwardenBench::activate;
using CastwardenBench::awaitSettled;
using CastwardenBench::Clock;
using CastwardenBench::median;
using CastwardenBench::quiet;
using CastwardenBench::Settled;
using CastwardenBench::UpdateLog;
using CastwardenTest::XClient;

constexpr int appCount = 200;
constexpr int shortFeedReleases = 300;
constexpr int longFeedReleases = 2000;
constexpr int pairs = 12;
constexpr int firstFramePairs = 8;

using namespace CastwardenTest::Keys;

CastwardenTest::XvfbServer& ownServer() {
    static CastwardenTest::XvfbServer server;
    return server;
}

XClient& keyboard() {
    static XClient client(qgetenv("DISPLAY"));
    return client;
}

using CastwardenBench::corpusFeeds;
using CastwardenBench::longFeed;

// --- First pixels ------------------------------------------------------------------------------------

// A library of 200 apps on disk for the window program, with their feeds as local files.
struct Library {
    CastwardenTest::TemporaryFolder folder;

    QString path(const QString& name) const {
        return QString::fromStdString(folder.path().string()) + QLatin1Char('/') + name;
    }

    Library() {
        const QDir corpus(QStringLiteral(CASTWARDEN_CORPUS));
        const QStringList files = corpus.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        QDir().mkpath(path(QStringLiteral("feeds")));
        QDir().mkpath(path(QStringLiteral("data/Castwarden")));
        QDir().mkpath(path(QStringLiteral("config")));
        QDir().mkpath(path(QStringLiteral("runtime")));
        for (const QString& file : files)
            QFile::copy(corpus.filePath(file), path(QStringLiteral("feeds/") + file));
        QByteArray json = "[";
        for (int index = 0; index < appCount; ++index) {
            if (index)
                json += ',';
            const QString feed = path(QStringLiteral("feeds/") + files[index % files.size()]);
            json += "{\"id\":\"" + QByteArray::fromStdString(CastwardenKit::UUID::random().uuidString()) +
                    "\",\"name\":\"App " + QByteArray::number(1000 + index) + "\",\"feedURL\":\"" +
                    feed.toUtf8() + "\",\"category\":\"" + (index % 3 ? "My Apps" : "Famous Feeds") +
                    "\",\"company\":\"Company " + QByteArray::number(index % 17) + "\",\"notes\":\"\"}";
        }
        json += "]";
        QFile out(path(QStringLiteral("data/Castwarden/feeds.json")));
        if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size())
            qFatal("could not write the library");
    }
};

// The moments a probe reports, in milliseconds from its start; empty when it reported no first pixels.
struct StartUp {
    double main = 0;
    double shown = 0;
    double pixels = -1;
};

StartUp firstPixels(const QString& program, const Library& library) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), library.path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), library.path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), library.path(QStringLiteral("runtime")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    timespec started{};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    process.start(program, {});
    StartUp moments;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return moments;
    }
    const QByteArray output = process.readAllStandardOutput();
    const long long start = static_cast<long long>(started.tv_sec) * 1000000000LL + started.tv_nsec;
    const auto moment = [&](const QByteArray& label) {
        const qsizetype at = output.indexOf(label + "-ns: ");
        if (at < 0)
            return -1.0;
        return double(output.mid(at + label.size() + 5).split('\n').first().toLongLong() - start) / 1e6;
    };
    moments.main = moment("main");
    moments.shown = moment("show");
    moments.pixels = moment("first-pixels");
    return moments;
}

void BM_FirstPixels(benchmark::State& benchState) {
    const Library library;
    std::vector<double> plain;
    std::vector<double> castwarden;
    std::vector<double> plainMain, castwardenMain, plainShown, castwardenShown;
    for (auto _ : benchState) {
        const StartUp yardstick = firstPixels(QStringLiteral(CASTWARDEN_PLAIN_WINDOW_PROBE), library);
        const StartUp window = firstPixels(QStringLiteral(CASTWARDEN_FIRST_FRAME_PROBE), library);
        if (yardstick.pixels < 0 || window.pixels < 0) {
            benchState.SkipWithError("a probe reported no first pixels");
            return;
        }
        plain.push_back(yardstick.pixels);
        castwarden.push_back(window.pixels);
        plainMain.push_back(yardstick.main);
        castwardenMain.push_back(window.main);
        plainShown.push_back(yardstick.shown);
        castwardenShown.push_back(window.shown);
        benchState.SetIterationTime(window.pixels / 1000.0);
    }
    // Where the time goes: to main (loading the libraries), to the window's show, to its pixels.
    benchState.counters["window_main_ms"] = median(castwardenMain);
    benchState.counters["window_show_ms"] = median(castwardenShown);
    benchState.counters["plain_main_ms"] = median(plainMain);
    benchState.counters["plain_show_ms"] = median(plainShown);
    const double ratio = median(castwarden) / median(plain);
    benchState.counters["window_ms"] = median(castwarden);
    benchState.counters["plain_ms"] = median(plain);
    benchState.counters["x_plain"] = ratio;
    benchState.SetLabel("first pixels, 200 apps: " + std::to_string(ratio).substr(0, 4) +
                        "x a plain Widgets window (target <= 2x)");
}
BENCHMARK(BM_FirstPixels)->Iterations(firstFramePairs)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- The window's updates ---------------------------------------------------------------------------

// The baseline: a bare engine view in a process of its own, with Qt's defaults, typed into on request.
struct TypingBaseline : CastwardenBench::TypingBaseline {
    TypingBaseline() : CastwardenBench::TypingBaseline(QStringLiteral(CASTWARDEN_TYPING_BASELINE_PROBE)) {}
};

// The window program's window at its default size over 200 loaded apps, the inspector shown.
struct CastwardenWindow {
    std::vector<CastwardenKit::TrackedApp> apps;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Castwarden::ContentView> view;

    CastwardenWindow() {
        const auto feeds = corpusFeeds();
        std::map<CastwardenKit::UUID, Castwarden::FeedLoadState> loaded;
        for (int index = 0; index < appCount; ++index) {
            CastwardenKit::TrackedApp app;
            app.id = CastwardenKit::UUID::random();
            app.name = "App " + std::to_string(1000 + index);
            app.company = "Company " + std::to_string(index % 17);
            app.feedURL = "https://127.0.0.1:9/feed-" + std::to_string(index) + ".xml";
            app.category =
                index % 3 ? CastwardenKit::FeedCategory::myApps : CastwardenKit::FeedCategory::famous;
            std::shared_ptr<const CastwardenKit::SparkleFeed> feed =
                index == 1   ? longFeed(shortFeedReleases)
                : index == 2 ? longFeed(longFeedReleases)
                             : feeds[size_t(index) % feeds.size()];
            loaded[app.id] = Castwarden::FeedLoadState::loaded(feed);
            apps.push_back(app);
        }
        state = std::make_unique<AppState>(AppState::EphemeralApps{apps});
        Castwarden::StateSeeding::setFeedLoadStates(*state, loaded);
        view = std::make_unique<Castwarden::ContentView>(*state);
        new Castwarden::MenuCommands(*state, *view, Castwarden::HelpPages::defaults());
        view->setGeometry(0, 0, 1240, 760);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qFatal("the window never came on screen");
        state->selectApp(apps[4]);
        // The notes engine's start-up is not what these timings ask about.
        if (!QTest::qWaitFor([&] { return !view->findChildren<QWebEngineView*>().isEmpty(); }, 60000))
            qWarning("the notes engine did not start");
        QTest::qWait(3000);
    }

    QAbstractItemView* appList() const {
        return view->findChild<QAbstractItemView*>(QStringLiteral("appList"));
    }
};

struct Scene {
    std::unique_ptr<TypingBaseline> typing;
    std::unique_ptr<CastwardenWindow> window;
    std::unique_ptr<UpdateLog> log;
};

Scene& scene() {
    static Scene* made = [] {
        auto* created = new Scene;
        // The window first: its start-up chooses how the notes draw, as the program's does.
        created->window = std::make_unique<CastwardenWindow>();
        created->typing = std::make_unique<TypingBaseline>();
        created->log = std::make_unique<UpdateLog>();
        CastwardenBench::atTeardown([created] { delete created; });
        return created;
    }();
    return *made;
}

// Pairs of the baseline and the window's input, interleaved, reported as medians.
template <typename Prepare, typename Input>
void measurePairs(benchmark::State& benchState, const std::string& what, Prepare prepare, Input input) {
    Scene& at = scene();
    if (!keyboard().usable()) {
        benchState.SkipWithError("no keyboard input on the X server");
        return;
    }
    std::vector<double> settled;
    std::vector<double> baseline;
    int outside = 0;
    int notes = 0;
    int pair = 0;
    for (auto _ : benchState) {
        baseline.push_back(at.typing->type());
        activate(*at.window->view, *at.log);
        prepare(*at.window, pair);
        quiet(*at.log, *at.window->view);
        const Clock::time_point sent = Clock::now();
        input(*at.window, pair);
        const Settled result = awaitSettled(*at.log, *at.window->view, sent);
        benchState.SetIterationTime(result.ms / 1000.0);
        settled.push_back(result.ms);
        outside += result.outside;
        notes += result.notes;
        ++pair;
    }
    const double settledMedian = median(settled);
    const double baselineMedian = median(baseline);
    const double ratio = baselineMedian > 0 ? settledMedian / baselineMedian : 0;
    const double outsidePerInput = pair ? double(outside) / pair : 0;
    benchState.counters["settled_ms"] = settledMedian;
    benchState.counters["typing_ms"] = baselineMedian;
    benchState.counters["x_typing"] = ratio;
    benchState.counters["outside_notes"] = outsidePerInput;
    benchState.counters["notes_updates"] = pair ? double(notes) / pair : 0;
    benchState.SetLabel(what + ": settled " + std::to_string(settledMedian).substr(0, 5) +
                        " ms = " + std::to_string(ratio).substr(0, 4) + "x typing (target <= 2x), " +
                        std::to_string(outsidePerInput).substr(0, 4) +
                        " updates outside the notes (target <= 2)");
}

void BM_Selection(benchmark::State& benchState) {
    measurePairs(
        benchState, "Down in the app list (200 apps)",
        [](CastwardenWindow& window, int pair) {
            if (pair == 0)
                window.state->selectApp(window.apps[4]);
            if (QAbstractItemView* list = window.appList())
                list->setFocus(Qt::OtherFocusReason);
        },
        [](CastwardenWindow&, int) { keyboard().chord({downKey}); });
}
BENCHMARK(BM_Selection)->Iterations(pairs)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl+] steps to the newer release, from the middle of the feed.
void BM_ReleaseStep(benchmark::State& benchState) {
    const int app = int(benchState.range(0));
    const int releases = app == 1 ? shortFeedReleases : longFeedReleases;
    measurePairs(
        benchState, "Ctrl+] (" + std::to_string(releases) + " releases)",
        [app, releases](CastwardenWindow& window, int pair) {
            if (pair == 0) {
                window.state->selectApp(window.apps[size_t(app)]);
                window.state->selectRelease(releases / 2);
            }
        },
        [](CastwardenWindow&, int) {
            keyboard().chord({controlKey, bracketRight});
        });
}
BENCHMARK(BM_ReleaseStep)->Arg(1)->Arg(2)->Iterations(pairs)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl+1 back to the preview from the dashboard (range 1), or Ctrl+2 to the dashboard (range 2); the
// way back is not timed.
void BM_ViewSwitch(benchmark::State& benchState) {
    const bool toPreview = benchState.range(0) == 1;
    const xcb_keysym_t away = toPreview ? 0x32 : 0x31;
    const xcb_keysym_t timed = toPreview ? 0x31 : 0x32;
    measurePairs(
        benchState, toPreview ? "Ctrl+1 (dashboard to preview)" : "Ctrl+2 (preview to dashboard)",
        [away](CastwardenWindow& window, int pair) {
            if (pair == 0)
                window.state->selectApp(window.apps[5]);
            keyboard().chord({controlKey, away});
        },
        [timed](CastwardenWindow&, int) {
            keyboard().chord({controlKey, timed});
        });
}
BENCHMARK(BM_ViewSwitch)->Arg(1)->Arg(2)->Iterations(pairs)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        ownServer().start(2200, 1000);
        if (!ownServer().problem.isEmpty()) {
            std::printf("OnScreenBench: skipped, no X display: %s\n", qPrintable(ownServer().problem));
            return 0;
        }
        qputenv("DISPLAY", ownServer().display);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::printf("OnScreenBench on X display %s; each figure beside its target\n",
                qgetenv("DISPLAY").constData());
    const int status = CastwardenBench::runWithApplication(argc, argv);
    ownServer().stop();
    return status;
}
