// The --capture-screenshots mode: demo state, live feeds, five fixed views, one PNG file each.
#include "Castwarden/capture/ScreenshotCapturer.h"

#include "Castwarden/AppState.h"
#include "Castwarden/automation/ApplicationStart.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/sheets/AgentIntegrationSheet.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/LaunchEnvironment.h"
#include "CastwardenKit/EnclosureVerifier.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedFetcher.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageWriter>
#include <QLayout>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace Castwarden::ScreenshotCapturer {

using namespace std::chrono_literals;

namespace {

constexpr const char* feedMirrorVariable = "CASTWARDEN_CAPTURE_FEED_MIRROR";

// The process's file creation mask, read once (reading it means setting it).
mode_t creationMask() {
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return mask;
}
constexpr double feedTimeoutSeconds = 12;
constexpr double linkCheckTimeoutSeconds = 10;
constexpr int scale = 2;

const QPoint windowOrigin(80, 80);
const QSize mainWindowSize(1220, 740);
const QSize agentSheetSize(700, 640);
const QString windowTitle = QStringLiteral("Castwarden");
const QString demoBinaryPath = QStringLiteral("/Applications/Castwarden.app/Contents/Helpers/castwarden");

// One choice of app for a shot: the first app of that name whose feed is loaded with at least that
// many releases (0: whatever its load state).
struct AppChoice {
    const char* name;
    int minimumReleases;
};

// The three preview shots: all in compact size with the inspector shown.
struct PreviewShot {
    const char* fileName;
    std::vector<AppChoice> choices; // the first that matches wins; none keeps the selection
    bool checksLinks;               // the live link check of the current release first
    bool showsSecondRelease;        // release index 1 when the feed has two releases
    PreviewAppearance appearance;
    InspectorTab tab;
    std::chrono::milliseconds wait;
};

// The offscreen platform says, whenever a shown window's size limits change, that it cannot pass
// them on; the capture has no window manager to pass them to, and its standard error is for its own
// failures. Every other message goes on as before.
QtMessageHandler forwardedMessages = nullptr;

void withoutSizeHintsNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (forwardedMessages) {
        forwardedMessages(type, context, message);
        return;
    }
    std::fputs(qFormatLogMessage(type, context, message).toLocal8Bit().append('\n').constData(), stderr);
}

void printLine(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().append('\n').constData(), stream);
    std::fflush(stream);
}

UI::Appearance windowAppearance(PreviewAppearance appearance) {
    return appearance == PreviewAppearance::dark ? UI::Appearance::dark : UI::Appearance::light;
}

// Runs the event loop until `future` has finished, so the windows keep drawing meanwhile.
template <typename T> void awaitFuture(const QFuture<T>& future) {
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

// Lets the views settle (the web view loads and paints) before a snapshot.
void wait(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The address a demo feed is fetched from: its own, or its mirror under the tests' local server.
std::string fetchAddress(const std::string& feedURL) {
    const QString mirror = qEnvironmentVariable(feedMirrorVariable);
    if (mirror.isEmpty())
        return feedURL;
    const QUrl url(toQString(feedURL));
    QString base = mirror;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return toStdString(base + QLatin1Char('/') + url.host() + url.path());
}

std::optional<UUID> chooseApp(const AppState& state, const std::vector<AppChoice>& choices) {
    for (const AppChoice& choice : choices) {
        const auto& apps = state.apps();
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const TrackedApp& app) {
            if (app.name != choice.name)
                return false;
            if (choice.minimumReleases == 0)
                return true;
            const CastwardenKit::SparkleFeed* feed = state.feedLoadState(app.id).feed();
            return feed && std::ssize(feed->items) >= choice.minimumReleases;
        });
        if (found != apps.end())
            return found->id;
    }
    return std::nullopt;
}

void selectFirstMatch(AppState& state, const std::vector<AppChoice>& choices) {
    // Written directly, not through selectApp(): no load starts and the notes source stays.
    if (const std::optional<UUID> id = chooseApp(state, choices))
        StateSeeding::setSelectedAppID(state, id);
}

// The live link check of the current release, stored the way the inspector reads it; no banner and
// no in-progress flag, unlike the menu's check.
void verifyCurrentLinks(AppState& state) {
    const CastwardenKit::SparkleRelease* release = state.currentRelease();
    const std::optional<QString> key = state.currentReleaseKey();
    if (!release || !key)
        return;
    QFuture<CastwardenKit::EnclosureVerificationReport> check = QtConcurrent::run([release = *release] {
        return CastwardenKit::EnclosureVerifier::verifyLinks(release, linkCheckTimeoutSeconds);
    });
    awaitFuture(check);
    StateSeeding::setLinkVerification(state, *key, check.result());
}

void showSecondRelease(AppState& state) {
    const std::optional<UUID> selected = state.selectedAppID();
    const CastwardenKit::SparkleFeed* feed = selected ? state.feedLoadState(*selected).feed() : nullptr;
    if (feed && feed->items.size() >= 2)
        StateSeeding::setReleaseIndex(state, *selected, 1);
}

bool takePreviewShot(AppState& state, ContentView& window, const QDir& directory, const PreviewShot& shot) {
    selectFirstMatch(state, shot.choices);
    if (shot.checksLinks)
        verifyCurrentLinks(state);
    if (shot.showsSecondRelease)
        showSecondRelease(state);
    WindowState& view = state.window();
    view.setWorkspaceMode(WorkspaceMode::preview);
    view.setPreviewSize(SparkleWindowSize::compact);
    view.setPreviewAppearance(shot.appearance);
    view.setShowInspector(true);
    view.setInspectorTab(shot.tab);
    UI::Theme::setAppearanceScope(&window, windowAppearance(shot.appearance));
    wait(shot.wait);
    return snapshotWindow(window, directory.filePath(QString::fromLatin1(shot.fileName)));
}

void presentWindow(QWidget& window, QSize size) {
    window.setWindowTitle(windowTitle);
    window.move(windowOrigin);
    window.setFixedSize(size);
    window.show();
    // The offscreen platform has no stacking order (and says so on every call).
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window.raise();
}

// Offscreen unless a display answers: the capture needs none, and a stale DISPLAY or WAYLAND_DISPLAY
// (an ssh session's, a CI shell's) must not stop it. The engine's sandbox cannot start as root.
void prepareEnvironment(const std::vector<std::string>& arguments) {
    if (Automation::LaunchEnvironment::windowDisplayProblem(arguments)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Nor may the engine's own processes try the display that is not there.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        // A 2x screen, so that the views and the web engine draw at the images' own resolution.
        if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
            qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    }
    Automation::LaunchEnvironment::turnOffEngineSandboxForRoot();
    prepareReleaseNotesEngine();
}

} // namespace

std::optional<int> runIfRequested(int argc, char** argv) {
    // The command line's own reading of the option ("--capture-screenshots DIR" or "=DIR").
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    std::optional<Automation::ActionCommandLine::Invocation> invocation;
    try {
        invocation = Automation::ActionCommandLine::parse(arguments);
    } catch (const Automation::ActionCommandLine::UsageError&) {
        return std::nullopt;
    }
    if (invocation->kind != Automation::ActionCommandLine::Invocation::Kind::capture)
        return std::nullopt;
    const QString directory = QString::fromLocal8Bit(invocation->captureFolder);

    prepareEnvironment(arguments);
    forwardedMessages = qInstallMessageHandler(withoutSizeHintsNotice);
    QApplication::setOrganizationName(QStringLiteral("Castwarden"));
    QApplication::setApplicationName(QStringLiteral("Castwarden"));
    // A platform given on the command line is the user's; should it fail, one line says why.
    Automation::ApplicationStart::watch("the screenshot capture");
    QApplication application(argc, argv);
    Automation::ApplicationStart::settled();
    UI::Theme::install(application);

    int status = 0;
    QTimer::singleShot(0, &application, [&] {
        status = captureAll(directory);
        QCoreApplication::exit(status);
    });
    QApplication::exec();
    return status;
}

int captureAll(const QString& directory) {
    const QDir outputDirectory(QDir::current().absoluteFilePath(directory));
    try {
        std::filesystem::create_directories(QFile::encodeName(outputDirectory.absolutePath()).toStdString());
    } catch (const std::filesystem::filesystem_error& error) {
        printLine(stderr, QStringLiteral("Failed to create screenshot directory: ") +
                              QString::fromLocal8Bit(error.what()));
        return 1;
    }

    std::unique_ptr<AppState> state = makeCleanDemoState();
    loadAllDemoFeeds(*state);

    // Hosted by itself: none of the start-up actions of the application's own window run.
    auto window = std::make_unique<ContentView>(*state);
    presentWindow(*window, mainWindowSize);

    bool allWritten = true;
    const PreviewShot previewShots[] = {
        {"castwarden-preview-light.png",
         {{"iTerm2", 0}},
         true,
         false,
         PreviewAppearance::light,
         InspectorTab::audit,
         2500ms},
        {"castwarden-preview-dark.png",
         {{"IINA", 1}, {"Rectangle", 0}},
         false,
         false,
         PreviewAppearance::dark,
         InspectorTab::details,
         2200ms},
        {"castwarden-xml-history.png",
         {{"Rectangle", 2}, {"iTerm2", 0}},
         false,
         true,
         PreviewAppearance::light,
         InspectorTab::xml,
         2200ms},
    };
    for (const PreviewShot& shot : previewShots)
        allWritten &= takePreviewShot(*state, *window, outputDirectory, shot);

    state->window().setWorkspaceMode(WorkspaceMode::dashboard);
    state->window().setPreviewAppearance(PreviewAppearance::light);
    UI::Theme::setAppearanceScope(window.get(), UI::Appearance::light);
    wait(1000ms);
    allWritten &=
        snapshotWindow(*window, outputDirectory.filePath(QStringLiteral("castwarden-dashboard.png")));

    auto sheet = std::make_unique<AgentIntegrationSheet>(demoBinaryPath);
    presentWindow(*sheet, agentSheetSize);
    UI::Theme::setAppearanceScope(sheet.get(), UI::Appearance::light);
    wait(800ms);
    allWritten &= snapshotWindow(*sheet, outputDirectory.filePath(QStringLiteral("castwarden-ai-mcp.png")));

    // Said however many were saved: each failure has had its own line, and the exit status tells it.
    printLine(stdout, QStringLiteral("Screenshots captured to ") + outputDirectory.absolutePath());
    // The windows go before the state they read.
    sheet.reset();
    window.reset();
    return allWritten ? 0 : 1;
}

std::unique_ptr<AppState> makeCleanDemoState() {
    const std::vector<TrackedApp>& catalogue = CastwardenKit::FamousFeedsCatalog::defaultFamousApps();
    auto state = std::make_unique<AppState>(AppState::EphemeralApps{catalogue});
    state->window().setCategoryFilter(CategoryFilter::famous);
    StateSeeding::setSelectedAppID(*state, catalogue.empty() ? std::nullopt
                                                             : std::optional<UUID>(catalogue.front().id));
    return state;
}

void loadAllDemoFeeds(AppState& state) {
    struct Result {
        UUID id;
        std::optional<CastwardenKit::SparkleFeed> feed;
    };
    // Every fetch at once, as many threads as feeds.
    QThreadPool pool;
    pool.setMaxThreadCount(std::max<int>(1, int(state.apps().size())));
    std::vector<QFuture<Result>> fetches;
    for (const TrackedApp& app : state.apps()) {
        fetches.push_back(QtConcurrent::run(&pool, [id = app.id, address = fetchAddress(app.feedURL)] {
            try {
                return Result{id, CastwardenKit::FeedFetcher::fetch(address, feedTimeoutSeconds)};
            } catch (const std::exception&) {
                return Result{id, std::nullopt};
            }
        }));
    }
    for (const QFuture<Result>& fetch : fetches)
        awaitFuture(fetch);
    for (const QFuture<Result>& fetch : fetches) {
        Result result = fetch.result();
        if (!result.feed || result.feed->items.empty())
            continue;
        StateSeeding::setFeedLoadState(state, result.id, FeedLoadState::loaded(std::move(*result.feed)));
        StateSeeding::setReleaseIndex(state, result.id, 0);
    }
}

bool snapshotWindow(QWidget& window, const QString& filePath) {
    const QString fileName = QFileInfo(filePath).fileName();
    const auto failed = [&](const QString& reason) {
        printLine(stderr, QStringLiteral("Could not save %1: %2").arg(fileName, reason));
        return false;
    };
    if (QLayout* layout = window.layout())
        layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    // Twice the window's size in points, whatever the screen's own ratio.
    QImage image(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return failed(QStringLiteral("no image of %1x%2 pixels could be made")
                          .arg(window.width() * scale)
                          .arg(window.height() * scale));
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        window.render(&painter);
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || png.isEmpty())
        return failed(QStringLiteral("PNG encoding failed: ") + writer.errorString());

    // Written beside its name and renamed over it: a reader never sees a part, and a link planted at
    // the name is replaced, not written through.
    QTemporaryFile file(QFileInfo(filePath).absolutePath() + QStringLiteral("/.") + fileName +
                        QStringLiteral(".XXXXXX"));
    if (!file.open())
        return failed(file.errorString());
    if (file.write(png) != png.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return failed(file.errorString());
    // The temporary file is the owner's alone; a saved image reads as any new file would.
    if (::fchmod(file.handle(), 0666 & ~creationMask()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(filePath).constData()) !=
        0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
    printLine(stdout,
              QStringLiteral("Saved %1 (%2x%3px)").arg(fileName).arg(image.width()).arg(image.height()));
    return true;
}

} // namespace Castwarden::ScreenshotCapturer
