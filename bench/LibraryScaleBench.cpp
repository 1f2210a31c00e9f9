// The window over libraries of 200, 10,000 and 100,000 tracked apps: from reading the store to the first
// paint of the app list, and, at 100,000, from another program's save of a changed store to the paint
// that shows the change, with the longest the event loop went without handling input meanwhile.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/MenuCommands.h"
#include "Castwarden/sidebar/SidebarListModel.h"
#include "Castwarden/sidebar/SidebarView.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"
#include "support/BenchApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Castwarden::AppState;
using CastwardenBench::settle;

// Apps as a large store holds them: a company for most, a bundle id and a local version for some,
// one in four of the user's own.
std::vector<CastwardenKit::TrackedApp> makeLibrary(int count) {
    const std::array<const char*, 6> words = {"Sparkle", "Studio", "Notes", "Player", "Sync", "Reader"};
    std::vector<CastwardenKit::TrackedApp> apps;
    apps.reserve(std::size_t(count));
    for (int index = 0; index < count; ++index) {
        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = std::string(words[std::size_t(index) % words.size()]) + " App " + std::to_string(index);
        app.company = index % 5 ? "Company " + std::to_string(index % 997) : std::string();
        // Nothing listens there: no timing waits on the network.
        app.feedURL = "https://127.0.0.1:9/feed-" + std::to_string(index) + ".xml";
        app.category =
            index % 4 == 0 ? CastwardenKit::FeedCategory::myApps : CastwardenKit::FeedCategory::famous;
        if (index % 3 == 0) {
            app.bundleIdentifier = "com.example.app" + std::to_string(index);
            app.localShortVersion = "1." + std::to_string(index % 40);
        }
        apps.push_back(std::move(app));
    }
    return apps;
}

// Runs the event loop until `widget` is painted at a moment `ready` holds (at once without one): the
// paint that shows what `ready` waits for.
class PaintWaiter final : public QObject {
public:
    explicit PaintWaiter(QWidget& widget) : m_widget(widget) { widget.installEventFilter(this); }
    void wait(std::function<bool()> ready = {}) {
        m_ready = std::move(ready);
        m_painted = false;
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_ready = {};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_widget && event->type() == QEvent::Paint && (!m_ready || m_ready()))
            m_painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_widget;
    std::function<bool()> m_ready;
    bool m_painted = false;
};

// A store file of `count` apps in a folder of its own.
struct Store {
    QTemporaryDir folder;
    QString path;
    std::vector<CastwardenKit::TrackedApp> apps;

    explicit Store(int count)
        : path(folder.filePath(QStringLiteral("feeds.json"))), apps(makeLibrary(count)) {
        write();
    }
    void write() const {
        CastwardenKit::FeedStore::save(apps, CastwardenKit::URL::fileURL(path.toStdString()));
    }
};

// The window as the program makes it: the state reads the store, the window and its menus are built.
struct Window {
    std::unique_ptr<AppState> state;
    std::unique_ptr<Castwarden::ContentView> view;

    explicit Window(const QString& storePath) {
        state = std::make_unique<AppState>(storePath);
        view = std::make_unique<Castwarden::ContentView>(*state);
        new Castwarden::MenuCommands(*state, *view, Castwarden::HelpPages::defaults());
        view->resize(1240, 760);
    }
    QListView& appList() const { return *view->findChild<Castwarden::SidebarView*>()->list(); }
    const Castwarden::SidebarListModel& sidebarModel() const {
        return view->findChild<Castwarden::SidebarView*>()->model();
    }
};

void BM_FirstFrame(benchmark::State& benchState) {
    const Store store(int(benchState.range(0)));
    for (auto _ : benchState) {
        const auto start = std::chrono::steady_clock::now();
        auto window = std::make_unique<Window>(store.path);
        PaintWaiter painted(*window->appList().viewport());
        window->view->show();
        painted.wait();
        benchState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        settle();
        window.reset();
        settle();
    }
    benchState.SetLabel(benchState.range(0) == 100000 ? "target: <= 10 s" : "");
}
BENCHMARK(BM_FirstFrame)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The longest the event loop went without handling input while it runs: how late a timer that
// should fire every few milliseconds fires, at worst.
class StallMeter final : public QObject {
public:
    static constexpr std::chrono::milliseconds interval{5};
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto now = std::chrono::steady_clock::now();
            m_longest = std::max(m_longest, now - m_last - interval);
            m_last = now;
        });
    }
    void start() {
        m_last = std::chrono::steady_clock::now();
        m_timer.start();
    }
    // Also counts the wait since the last tick.
    std::chrono::duration<double> stop() {
        m_longest = std::max(m_longest, std::chrono::steady_clock::now() - m_last - interval);
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    std::chrono::steady_clock::duration m_longest{};
};

void BM_ChangedStoreShown(benchmark::State& benchState) {
    Store store(int(benchState.range(0)));
    Window window(store.path);
    PaintWaiter painted(*window.appList().viewport());
    window.view->show();
    painted.wait();
    settle();
    // The first of the user's own apps heads the list under its section header; another program
    // renames it.
    CastwardenKit::TrackedApp& renamed = store.apps.front();
    int round = 0;
    std::chrono::duration<double> longestStall{};
    for (auto _ : benchState) {
        renamed.name = "Renamed " + std::to_string(++round);
        store.write();
        const auto start = std::chrono::steady_clock::now();
        StallMeter stalls;
        stalls.start();
        painted.wait([&] {
            const Castwarden::SidebarListModel& model = window.sidebarModel();
            return model.rowCount() > 1 && model.item(1).app->name == renamed.name;
        });
        benchState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        longestStall = std::max(longestStall, stalls.stop());
        settle();
    }
    benchState.counters["stall_ms"] = longestStall.count() * 1000;
    benchState.SetLabel(
        "target: <= 2 s, answering input throughout (stall_ms: the event loop's longest wait)");
}
BENCHMARK(BM_ChangedStoreShown)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return CastwardenBench::runWithApplication(argc, argv);
}
