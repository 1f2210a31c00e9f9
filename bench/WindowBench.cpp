// The window from the user's side: a selection change among 200 loaded apps, repainted.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/MenuCommands.h"
#include "Castwarden/preview/ReleaseNotesEngine.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/AppcastParser.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int appCount = 200;

QApplication& application() {
    static int argc = 1;
    static char name[] = "WindowBench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The release notes start the web engine, whose sandbox refuses to run as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        // The release notes start the web engine, whose sandbox refuses to run as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        Castwarden::prepareReleaseNotesEngine();
        auto* created = new QApplication(argc, argv);
        Castwarden::ui::Theme::install(*created);
        return created;
    }();
    return *app;
}

// The real-world appcasts of the repository, parsed once.
std::vector<std::shared_ptr<const CastwardenKit::SparkleFeed>> corpusFeeds() {
    std::vector<std::shared_ptr<const CastwardenKit::SparkleFeed>> feeds;
    const QDir folder(QStringLiteral(CASTWARDEN_CORPUS));
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        try {
            feeds.push_back(
                std::make_shared<const CastwardenKit::SparkleFeed>(CastwardenKit::AppcastParser::parse(
                    std::string_view(bytes.constData(), size_t(bytes.size())), name.toStdString(), 200, 10)));
        } catch (const std::exception&) {
        }
    }
    return feeds;
}

void BM_SelectionChangeRepaint(benchmark::State& benchState) {
    application();
    const auto feeds = corpusFeeds();
    std::vector<CastwardenKit::TrackedApp> apps;
    Castwarden::AppState::FeedStates states;
    for (int index = 0; index < appCount; ++index) {
        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = "App " + std::to_string(index);
        app.company = "Company " + std::to_string(index % 17);
        app.feedURL = "https://127.0.0.1:9/feed-" + std::to_string(index) + ".xml";
        app.category = index % 3 ? CastwardenKit::FeedCategory::myApps : CastwardenKit::FeedCategory::famous;
        states[app.id] = Castwarden::FeedLoadState::loaded(feeds[size_t(index) % feeds.size()]);
        apps.push_back(app);
    }
    Castwarden::AppState state(Castwarden::AppState::EphemeralApps{apps});
    state.setFeedsByAppID(states);
    Castwarden::ContentView window(state);
    Castwarden::MenuCommands menus(state, window, Castwarden::HelpPages::defaults());
    window.resize(1240, 760);
    window.show();
    QCoreApplication::processEvents();

    size_t next = 0;
    for (auto _ : benchState) {
        state.selectApp(apps[next++ % apps.size()]);
        // The views' queued rebuilds; this also runs the web engine's share of loading the new
        // notes page on this thread, so the figure is an upper bound of the widgets' own work.
        QCoreApplication::processEvents();
        window.repaint();
    }
}
BENCHMARK(BM_SelectionChangeRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    application();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
