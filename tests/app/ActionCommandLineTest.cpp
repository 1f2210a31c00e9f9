// The actions run through the command-line entry as real child processes over a temporary store.
#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/CastwardenIntents.h"
#include "CastwardenAutomation/CastwardenShortcuts.h"
#include "CastwardenAutomation/LaunchEnvironment.h"
#include "CastwardenKit/AgentFeedAuditReport.h"
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Text.h"
#include "support/BundleBuilder.h"
#include "support/ConcurrencyProbe.h"
#include "support/Gate.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"

#include <QProcess>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using CastwardenKit::AgentFeedAuditReport;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
namespace fs = std::filesystem;

namespace {

// The outcome of one child process: its exit status, which stays -1 until `run` fills it, and
// everything it wrote to standard output and standard error, kept as raw bytes so tests can
// compare them exactly.
struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file in binary mode so the bytes match exactly, for example when comparing the
// store before and after an action; a file that cannot be opened yields an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Builds one Sparkle `item` element. The title uses the short version, or the build when there is
// none. Each version element is left out when its argument is empty, and `extra` is inserted
// verbatim before the closing tag. For example, `item("", "77", ...)` gives the title "Version 77"
// and only a `sparkle:version` element.
std::string item(const std::string& shortVersion, const std::string& build, const std::string& extra = {}) {
    std::string xml = "<item><title>Version " + (shortVersion.empty() ? build : shortVersion) + "</title>";
    if (!build.empty())
        xml += "<sparkle:version>" + build + "</sparkle:version>";
    if (!shortVersion.empty())
        xml += "<sparkle:shortVersionString>" + shortVersion + "</sparkle:shortVersionString>";
    return xml + extra + "</item>";
}

// Wraps the items, in the given order, in an RSS 2.0 channel that declares the sparkle namespace.
// Nothing is escaped, so the title and the items must already be well-formed XML.
std::string appcast(const std::string& title, const std::vector<std::string>& items) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
        "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>" +
        title + "</title>";
    for (const std::string& entry : items)
        xml += entry;
    return xml + "</channel></rss>";
}

// Each call draws a fresh random id, so two apps built from the same feed file (Acme and Famous
// One below) are still distinct tracked apps; the company defaults to empty.
TrackedApp makeApp(const std::string& name, const fs::path& feed,
                   FeedCategory category = FeedCategory::myApps, const std::string& company = {}) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = name;
    app.feedURL = feed.string();
    app.category = category;
    app.company = company;
    return app;
}

// The report the action should build, made here from the same feed through the core library.
AgentFeedAuditReport expectedReport(const std::string& name, const fs::path& feedPath,
                                    const TrackedApp* stored) {
    // Reads the same feed file the child process reads, so the expected report is built through
    // the same code.
    const SparkleFeed feed = CastwardenKit::FeedFetcher::fetch(feedPath.string(), 5);
    // The feed's first item is audited as the latest release; an empty feed passes null, which the
    // report shows as an unknown version.
    return AgentFeedAuditReport::build(name, feed, feed.items.empty() ? nullptr : &feed.items.front(), stored,
                                       nullptr);
}

// Fetches the feed a second time because the feed inside `expectedReport` is destroyed when that
// call returns, while `toMarkdownBrief` needs a release item that is still alive.
std::string markdownOf(const std::string& name, const fs::path& feedPath, const TrackedApp* stored) {
    const SparkleFeed feed = CastwardenKit::FeedFetcher::fetch(feedPath.string(), 5);
    return expectedReport(name, feedPath, stored)
        .toMarkdownBrief(feed.items.empty() ? nullptr : &feed.items.front());
}

// Response times differ from run to run, so `responseTimeMs` is removed from a single report or
// from each report in an array before two reports are compared; erasing a key that is absent
// changes nothing.
nlohmann::json withoutTimings(nlohmann::json json) {
    if (json.is_array()) {
        for (nlohmann::json& element : json)
            element.erase("responseTimeMs");
    } else {
        json.erase("responseTimeMs");
    }
    return json;
}

} // namespace

// Qt test object. `init` builds a fresh temporary folder, local HTTP server, feeds and store
// before every test function and every data row. Each test then starts the real executable through
// `run`, or calls the command-line parser directly. `cleanup` checks that the store file is
// unchanged.
class ActionCommandLineTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder; resetting it in `cleanup` removes every file a test made.
    std::unique_ptr<CastwardenTest::TemporaryFolder> m_folder;
    std::unique_ptr<CastwardenTest::TestHTTPServer> m_server;
    fs::path m_storePath;
    // The store's bytes as last written by `writeStore`, which `cleanup` compares against to show
    // that no action wrote to the store.
    std::string m_storeBytes;
    // Feed files made by `init`. `m_missing` is only a path and is never created.
    fs::path m_acme, m_beta, m_empty, m_missing;
    // The order matters: `expand` and many checks index this vector as 0 Acme, 1 Beta, 2 Broken, 3
    // Famous One.
    std::vector<TrackedApp> m_apps; // Acme, Beta, Broken (my apps), Famous One

    // Starts the executable with its data and home folders inside the temporary folder, so the
    // store it finds is the one `writeStore` made. A process still running at the wait bound is
    // killed, and whatever it produced is returned, so the test fails on its checks instead of
    // hanging.
    Run run(const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString((m_folder->path() / "data").string()));
        environment.insert("HOME", QString::fromStdString((m_folder->path() / "home").string()));
        // The window-less actions need no bus; a wrong address would show if one were opened.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/castwarden-test-bus");
        // Nor a display: a machine without one runs them all the same.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        // The environment must be set before `start`, because the child copies it when it
        // launches.
        process.setProcessEnvironment(environment);
        // Where the fixture's feeds are, for the paths given relative to it.
        process.setWorkingDirectory(path(m_folder->path()));
        // `CASTWARDEN_APP_EXECUTABLE` comes from the build and names the program under test.
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), arguments);
        if (!process.waitForFinished(CastwardenTest::waitBoundMs))
            process.kill();
        // The exit code is read after the process has finished or been killed; both output
        // channels are read in full.
        return Run{process.exitCode(), process.readAllStandardOutput().toStdString(),
                   process.readAllStandardError().toStdString()};
    }

    // Saves through the same `FeedStore` code the program uses, so the file format matches, then
    // takes a new snapshot for `cleanup` to compare against.
    void writeStore(const std::vector<TrackedApp>& apps) {
        CastwardenKit::FeedStore::save(apps, CastwardenKit::URL::fileURL(m_storePath.string()));
        m_storeBytes = readFile(m_storePath);
    }

    QString path(const fs::path& file) const { return QString::fromStdString(file.string()); }
    // Data rows are made before init(): they name the fixture's files and ids by placeholders.
    QStringList expand(QStringList arguments) const {
        // Each argument is changed in place, and every placeholder is replaced wherever it
        // appears. The id placeholders read the current `m_apps`, so they always match the store
        // that `init` wrote.
        for (QString& argument : arguments)
            argument.replace("{acme}", path(m_acme))
                .replace("{beta}", path(m_beta))
                .replace("{empty}", path(m_empty))
                .replace("{beta-id}", QString::fromStdString(m_apps[1].id.uuidString()))
                .replace("{broken-id}", QString::fromStdString(m_apps[2].id.uuidString()))
                .replace("{famous-id}", QString::fromStdString(m_apps[3].id.uuidString()));
        return arguments;
    }

private slots:
    // A new server each time means the request counts seen by a test include only that test's
    // requests.
    void init() {
        m_folder = std::make_unique<CastwardenTest::TemporaryFolder>();
        m_server = std::make_unique<CastwardenTest::TestHTTPServer>();
        // Both archives are 1000 bytes, which matches the `length="1000"` that the enclosures
        // declare.
        m_server->serve("/acme-2.1.zip", std::string(1000, 'x'), "application/zip");
        m_server->serve("/acme-2.0.zip", std::string(1000, 'x'), "application/zip");
        // The enclosure links point at the local server, so a live-link check reaches it and its
        // requests can be counted.
        const auto enclosure = [&](const std::string& version) {
            return "<enclosure url=\"" + m_server->url("/acme-" + version + ".zip") +
                   "\" length=\"1000\" type=\"application/octet-stream\"/>";
        };
        // Acme's feed lists the newest release first: 2.1 (build 210) has a date, a notes link,
        // HTML notes and an enclosure, then comes 2.0 (build 200) with an enclosure only.
        m_acme = m_folder->file(
            "acme.xml",
            appcast("Acme", {item("2.1", "210",
                                  "<pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>"
                                  "<sparkle:releaseNotesLink>https://example.com/notes/2.1.html"
                                  "</sparkle:releaseNotesLink><description><![CDATA[<p>Fixes</p>]]>"
                                  "</description>" +
                                      enclosure("2.1")),
                             item("2.0", "200", enclosure("2.0"))}));
        // Beta has only a build number and an empty description, which exercises the fallbacks
        // where no short version exists.
        m_beta = m_folder->file("beta.xml", appcast("Beta", {item("", "77", "<description></description>")}));
        m_empty = m_folder->file("empty.xml", appcast("Empty", {}));
        m_missing = m_folder->path() / "missing.xml";
        // The home folder exists even before a test adds `Applications` to it.
        fs::create_directories(m_folder->path() / "home");

        // Acme and Famous One share one feed file but fall in different categories; Broken points
        // at a file that does not exist, so every audit of it fails.
        m_apps = {makeApp("Acme", m_acme, FeedCategory::myApps, "Acme Co"), makeApp("Beta", m_beta),
                  makeApp("Broken", m_missing), makeApp("Famous One", m_acme, FeedCategory::famous)};
        // The location under `XDG_DATA_HOME` that the child uses, since `run` sets that variable
        // to the folder's `data` directory.
        m_storePath = m_folder->path() / "data" / "Castwarden" / "feeds.json";
        writeStore(m_apps);
    }

    // Runs after each test function or data row; the byte comparison catches any action that
    // rewrote the store.
    void cleanup() {
        // Actions read the store and never write it.
        if (fs::exists(m_storePath))
            QCOMPARE(readFile(m_storePath), m_storeBytes);
        // The server is stopped before the folder is removed.
        m_server.reset();
        m_folder.reset();
    }

    // Each row names the arguments, the app name the report should carry, which feed it reads and
    // which stored app, if any, it is compared with.
    void auditChoosesItsTarget_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("feed");   // 0 Acme, 1 Beta
        QTest::addColumn<int>("stored"); // index of the stored app compared, or -1

        // With no arguments, the first stored app is audited.
        QTest::newRow("first stored app") << QStringList{} << "Acme" << 0 << 0;
        QTest::newRow("app by name wins over address")
            << QStringList{"--app", "Beta", "--feed-url", "{acme}"} << "Beta" << 1 << 1;
        QTest::newRow("app by id") << QStringList{"--app", "{beta-id}"} << "Beta" << 1 << 1;
        // The typed path is trimmed of spaces and the newline. A path alone is not matched to a
        // stored app, so nothing stored is compared.
        QTest::newRow("typed path, trimmed") << QStringList{"--feed-url", "  {beta}\n"} << "Beta" << 1 << -1;
        // Resolved from the child's working directory, which `run` sets to the temporary folder
        // where `beta.xml` lives.
        QTest::newRow("path from the current folder")
            << QStringList{"--feed-url", "./beta.xml"} << "Beta" << 1 << -1;
        QTest::newRow("values after =") << QStringList{"--app=Beta", "--feed-url={acme}"} << "Beta" << 1 << 1;
        // A blank address counts as none, so the audit falls back to the first stored app, as it
        // does with no arguments.
        QTest::newRow("blank address") << QStringList{"--feed-url", "   "} << "Acme" << 0 << 0;
    }

    // Checks the Markdown brief on standard output, and on standard error a summary in the form
    // "<name> <version>: <STATUS> with N errors and M warnings."
    void auditChoosesItsTarget() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        QFETCH(int, feed);
        QFETCH(int, stored);
        const Run result = run(QStringList{"--action", "audit-sparkle-feed"} + expand(arguments));
        QCOMPARE(result.status, 0);
        const fs::path feedPath = feed == 0 ? m_acme : m_beta;
        // -1 means no stored app; any other value indexes `m_apps`.
        const TrackedApp* storedApp = stored < 0 ? nullptr : &m_apps[static_cast<std::size_t>(stored)];
        QCOMPARE(result.out, markdownOf(name.toStdString(), feedPath, storedApp) + "\n");
        const AgentFeedAuditReport report = expectedReport(name.toStdString(), feedPath, storedApp);
        // Acme has a short version; Beta only a build.
        const std::string version = feed == 0 ? "2.1" : "77";
        // The status is upper-cased through the same `Text` helper the program uses.
        QCOMPARE(result.err, name.toStdString() + " " + version + ": " +
                                 CastwardenKit::Text::uppercased(report.overallStatus) + " with " +
                                 std::to_string(report.errorCount) + " errors and " +
                                 std::to_string(report.warningCount) + " warnings.\n");
    }

    void auditAsJSONAndWithLiveLinks() {
        // A flag alone is true.
        const Run json = run({"--action=audit-sparkle-feed", "--as-json"});
        QCOMPARE(json.status, 0);
        // The report from the action and the report built here must be equal once timings are
        // removed.
        QVERIFY(withoutTimings(nlohmann::json::parse(json.out)) ==
                withoutTimings(CastwardenKit::toJSON(expectedReport("Acme", m_acme, &m_apps[0]))));

        // Both the `--as-json=true` form and the bare flag are exercised in this one test.
        const Run live = run({"--action", "audit-sparkle-feed", "--verify-live-links", "--as-json=true"});
        QCOMPARE(live.status, 0);
        QVERIFY(nlohmann::json::parse(live.out).contains("linkVerification"));
        // Only the first release is checked.
        QVERIFY(m_server->requestCount("HEAD", "/acme-2.1.zip") +
                    m_server->requestCount("GET", "/acme-2.1.zip") >
                0);
        // The older release's archive must get no request of either kind.
        QCOMPARE(m_server->requestCount("HEAD", "/acme-2.0.zip") +
                     m_server->requestCount("GET", "/acme-2.0.zip"),
                 std::size_t{0});
    }

    void auditOfFeedWithoutItems() {
        // The empty feed has no release, so the audit still succeeds and names the version as
        // unknown.
        const Run result = run({"--action", "audit-sparkle-feed", "--feed-url", path(m_empty)});
        QCOMPARE(result.status, 0);
        QVERIFY(result.err.starts_with("Empty unknown version: "));
        // There is no enclosure to check, and no live-link flag is given, so the server sees no
        // request at all.
        QCOMPARE(m_server->requests().size(), std::size_t{0});
    }

    void failedFetchFailsTheAction() {
        // The file is made sparse by `resize_file`, so it uses almost no disk space while being
        // one byte over the fetcher's limit.
        const fs::path huge = m_folder->path() / "huge.xml";
        std::ofstream(huge).close();
        fs::resize_file(huge, CastwardenKit::FeedFetcher::maximumFeedBytes + 1); // sparse
        // A file URL with a host other than the local machine, built from Acme's absolute path.
        const std::string remote = "file://127.0.0.2" + m_acme.string();
        const std::pair<std::string, std::string> failures[] = {
            {m_missing.string(), "Could not read local file '" + m_missing.string() + "'"},
            {huge.string(),
             "The document is larger than the 64 MiB limit this program sets for one feed: " + huge.string()},
            {remote, "File URLs naming another host are not supported: 127.0.0.2"},
        };
        // Each failure is tried with both actions that fetch a feed. Each must exit with status 1,
        // write nothing to standard output, and begin standard error with the fetcher's message.
        for (const auto& [address, error] : failures) {
            for (const char* action : {"audit-sparkle-feed", "get-latest-release-notes"}) {
                const Run result = run({"--action", action, "--feed-url", QString::fromStdString(address)});
                QCOMPARE(result.status, 1);
                QCOMPARE(result.out, std::string());
                QVERIFY2(result.err.starts_with(error), result.err.c_str());
            }
        }
    }

    // The default group is my apps: Acme, Beta and Broken. Famous One is left out.
    void auditAllGroups() {
        const AgentFeedAuditReport acme = expectedReport("Acme", m_acme, &m_apps[0]);
        const AgentFeedAuditReport beta = expectedReport("Beta", m_beta, &m_apps[1]);
        const Run lines = run({"--action", "audit-all-sparkle-feeds"});
        QCOMPARE(lines.status, 0);
        // Stored order; Broken failed and has no line but counts among the errors.
        QCOMPARE(lines.out, Castwarden::Automation::auditSummaryLine(acme) + "\n" +
                                Castwarden::Automation::auditSummaryLine(beta) + "\n");
        // 3 is the number of apps audited, including Broken, whose fetch failed and which
        // therefore has no report.
        QCOMPARE(lines.err, Castwarden::Automation::auditAllDialog(3, {acme, beta}) + "\n");
        // Each summary line has the form "Name (vVersion) — ".
        QVERIFY(lines.out.find("Acme (v2.1) \u2014 ") != std::string::npos);
        QVERIFY(lines.out.find("Beta (v77) \u2014 ") != std::string::npos);

        // Asking for the famous group gives a JSON array with Famous One's report only.
        const Run famous =
            run({"--action", "audit-all-sparkle-feeds", "--category", "famous", "--as-json", "true"});
        QCOMPARE(famous.status, 0);
        const nlohmann::json reports = nlohmann::json::parse(famous.out);
        QVERIFY(reports.is_array() && reports.size() == 1);
        QCOMPARE(reports[0]["appName"].get<std::string>(), std::string("Famous One"));
        QVERIFY(famous.err.starts_with("Audited 1 Sparkle feeds: "));

        // With only Acme and Broken stored, the famous group is empty. That is not an error:
        // status 0 with the two fixed messages.
        writeStore({m_apps[0], m_apps[2]});
        const Run noFamous = run({"--action", "audit-all-sparkle-feeds", "--category", "famous"});
        QCOMPARE(noFamous.status, 0);
        QCOMPARE(noFamous.out, std::string("No apps to audit.\n"));
        QCOMPARE(noFamous.err, std::string("There are no apps in that Castwarden group.\n"));

        // Broken alone fails, so the JSON array is empty, yet the summary still counts it as one
        // feed with errors.
        writeStore({m_apps[2]});
        const Run allFailed =
            run({"--action", "audit-all-sparkle-feeds", "--category", "all", "--as-json", "true"});
        QCOMPARE(allFailed.out, std::string("[]\n"));
        QCOMPARE(allFailed.err,
                 std::string("Audited 1 Sparkle feeds: 0 healthy, 0 with warnings, and 1 with errors.\n"));

        // A store of famous apps only: the default group falls back to all of them.
        writeStore({m_apps[3]});
        const Run fallback = run({"--action", "audit-all-sparkle-feeds"});
        QVERIFY(fallback.out.find("Famous One (v2.1)") != std::string::npos);
    }

    // A library far larger than the bound on transfers: the server sees the bound at once and never
    // more, and the process keeps a few threads.
    void auditAllKeepsTransfersAndThreadsWithinTheBound() {
        // Far more feeds than the transfer bound, so any leak past the bound would show in the
        // gauge.
        constexpr int appCount = 1500;
        constexpr int bound = 256;
        // Connections wait for the held ones as long as the machine takes; a second is too short.
        constexpr int realKeepAliveSeconds = 10;
        // The first requests are held until the bound is in flight at once, with threads to spare for
        // any request beyond it.
        CastwardenTest::Gate full;
        // The server is given 320 threads, more than the 256 held requests, so the request that
        // reaches the bound can still be served.
        CastwardenTest::TestHTTPServer server(320, realKeepAliveSeconds);
        CastwardenTest::ConcurrencyGauge gauge;
        // Every request enters the gauge and waits at the gate. The request that brings the count
        // to exactly 256 opens it, and later requests pass at once. If the client never has 256
        // requests in flight together, the held requests stay blocked and the test does not
        // finish.
        const auto hold = [&] {
            if (gauge.enter() == bound)
                full.open();
            full.waiter().wait();
            gauge.leave();
        };
        const std::string archive = server.url("/app.zip");
        // Each feed is titled with its `n` query, so reports can be matched to their apps.
        server.route("GET", "/feed.xml", [&](const httplib::Request& request, httplib::Response& response) {
            hold();
            const std::string enclosure =
                "<enclosure url=\"" + archive + "\" length=\"1000\" type=\"application/octet-stream\"/>";
            response.set_content(
                appcast("Feed " + request.get_param_value("n"), {item("1.0", "100", enclosure)}),
                "application/xml");
        });
        // A live-link check uses HEAD, and that is held at the gate as well.
        server.route("HEAD", "/app.zip", [&](const httplib::Request&, httplib::Response& response) {
            hold();
            response.set_header("Content-Length", "1000");
        });
        std::vector<TrackedApp> apps;
        for (int index = 0; index < appCount; ++index) {
            // The app is made with an empty path, and its feed URL is then pointed at the server
            // with its index.
            TrackedApp app = makeApp("App " + std::to_string(index), {});
            app.feedURL = server.url("/feed.xml?n=" + std::to_string(index));
            apps.push_back(app);
        }
        writeStore(apps);

        // The process is started here instead of through `run` because its pid is needed while it
        // runs, and the process is not killed at a wait bound.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString((m_folder->path() / "data").string()));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE),
                      {"--action", "audit-all-sparkle-feeds", "--category", "all", "--verify-live-links",
                       "true", "--as-json", "true"});
        QVERIFY(process.waitForStarted(CastwardenTest::waitBoundMs));
        int peakThreads = 0;
        const auto pid = static_cast<pid_t>(process.processId());
        // Polls every 5 ms, keeping the largest thread count seen in the child while it runs.
        while (!process.waitForFinished(5))
            peakThreads = std::max(peakThreads, CastwardenTest::threadCount(pid));
        QCOMPARE(process.exitCode(), 0);

        const nlohmann::json reports = nlohmann::json::parse(process.readAllStandardOutput().toStdString());
        // One report per app, in stored order, each with a link check, because
        // `--verify-live-links true` was given.
        QCOMPARE(reports.size(), std::size_t{appCount});
        for (int index = 0; index < appCount; ++index) {
            QCOMPARE(reports[index]["appName"].get<std::string>(), "App " + std::to_string(index));
            QVERIFY(reports[index].contains("linkVerification"));
        }
        QVERIFY(process.readAllStandardError().startsWith("Audited 1500 Sparkle feeds: "));
        // Exactly the bound: lower would mean the gate never opened, higher would mean too many
        // transfers at once.
        QVERIFY2(gauge.peak() == bound, std::to_string(gauge.peak()).c_str());
        // The main thread, the transfer thread and a few workers.
        QVERIFY2(peakThreads >= 1 && peakThreads <= 8, std::to_string(peakThreads).c_str());
    }

    void releaseNotes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // The brief for the latest release: a heading with version and build, then the date, the
        // notes link, a blank line and the notes as written.
        const QString latest = "Acme 2.1 (build 210)\nPublished: Mon, 01 Jan 2024 10:00:00 +0000\n"
                               "Release Notes Link: https://example.com/notes/2.1.html\n\n<p>Fixes</p>\n";
        QTest::newRow("default") << QStringList{} << latest << "Acme version 2.1 release notes fetched.\n";
        // A negative offset is treated as 0, so the latest release is shown.
        QTest::newRow("negative offset")
            << QStringList{"--release-index", "-3"} << latest << "Acme version 2.1 release notes fetched.\n";
        // An offset past the end picks the last release: with two items, 99 selects 2.0. The brief
        // has no date or link lines because that item has neither.
        QTest::newRow("offset past the end")
            << QStringList{"--app", "Acme", "--release-index", "99"} << "Acme 2.0 (build 200)\n"
            << "Acme version 2.0 release notes fetched.\n";
        // Beta has no short version, so the build 77 stands in, and its empty notes add nothing
        // after the heading.
        QTest::newRow("no build, empty notes") << QStringList{"--app", "Beta"} << "Beta 77 (build 77)\n"
                                               << "Beta version 77 release notes fetched.\n";
        // A feed without items still succeeds: standard output is empty and the message goes to
        // standard error.
        QTest::newRow("no releases") << QStringList{"--feed-url", "{empty}"} << ""
                                     << "Empty's feed contains no releases.\n";
    }

    // Every row must exit with status 0 and match both output channels exactly.
    void releaseNotes() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run result = run(QStringList{"--action", "get-latest-release-notes"} + expand(arguments));
        QCOMPARE(result.status, 0);
        QCOMPARE(QString::fromStdString(result.out), out);
        QCOMPARE(QString::fromStdString(result.err), err);
    }

    // Scans `Applications` under the child's home folder. Output is sorted by name, although Zulu
    // is written first. Alpha has no short version, so it is shown as "v?". Plain has no Sparkle
    // information and is not listed.
    void scanApplications() {
        if (fs::exists("/Applications"))
            QSKIP("this machine has an /Applications folder, which the scan would list too");
        const fs::path applications = m_folder->path() / "home" / "Applications";
        auto withVersion = [](CastwardenTest::PlistEntries entries, const std::string& version) {
            entries.emplace_back("CFBundleShortVersionString", version);
            return entries;
        };
        CastwardenTest::writeFile(applications / "Zulu.app" / "Contents" / "Info.plist",
                                  CastwardenTest::propertyListBytes(
                                      withVersion(CastwardenTest::sparkleInfo("Zulu", "com.zulu.app"), "3.0"),
                                      CastwardenTest::PlistFormat::xml));
        CastwardenTest::writeFile(
            applications / "Alpha.app" / "Contents" / "Info.plist",
            CastwardenTest::propertyListBytes(CastwardenTest::sparkleInfo("Alpha", "org.alpha.tool"),
                                              CastwardenTest::PlistFormat::xml));
        CastwardenTest::writeFile(
            applications / "Plain.app" / "Contents" / "Info.plist",
            CastwardenTest::propertyListBytes({{"CFBundleName", "Plain"}}, CastwardenTest::PlistFormat::xml));

        const Run all = run({"--action", "scan-applications"});
        QCOMPARE(all.status, 0);
        QCOMPARE(all.out, std::string("Alpha (v?) | https://example.com/Alpha/appcast.xml\n"
                                      "Zulu (v3.0) | https://example.com/Zulu/appcast.xml\n"));
        QCOMPARE(all.err, std::string("Found 2 Sparkle-enabled apps in Applications.\n"));

        // The filter ignores letter case: "ZULU" matches the Zulu bundle.
        const Run filtered = run({"--action", "scan-applications", "--company", "ZULU"});
        QCOMPARE(filtered.out, std::string("Zulu (v3.0) | https://example.com/Zulu/appcast.xml\n"));
        QCOMPARE(filtered.err, std::string("Found 1 Sparkle-enabled apps matching ZULU.\n"));

        // A space-only filter matches both apps, yet the message repeats the filter exactly as
        // given.
        const Run space = run({"--action", "scan-applications", "--company", " "});
        QCOMPARE(space.err, std::string("Found 2 Sparkle-enabled apps matching  .\n"));
    }

    // What the scanned fields and the stored ones may hold that a terminal would act on, with the
    // marks the plain text shows instead. No row needs a "/", so each can be part of a file name.
    static void addControlRows() {
        // Each row pairs raw text a terminal would act on with the text the output should show,
        // where each such code point becomes `<U+XXXX>`. The function is static, so both tests
        // below can use it as their data.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("mark");
        QTest::newRow("title and colour sequences") << "\x1b]0;TITLE-PWNED\x07\x1b[31mRED"
                                                    << "<U+001B>]0;TITLE-PWNED<U+0007><U+001B>[31mRED";
        QTest::newRow("bell") << "\x07"
                              << "<U+0007>";
        QTest::newRow("cursor and screen") << "\x1b[1A\x1b[2J"
                                           << "<U+001B>[1A<U+001B>[2J";
        QTest::newRow("forged line") << "\r\nFAKE LINE | https:fake.example\n"
                                     << "<U+000D><U+000A>FAKE LINE | https:fake.example<U+000A>";
        QTest::newRow("C1 controls") << QString::fromUtf8("\u009b2J\u0085") << "<U+009B>2J<U+0085>";
        QTest::newRow("direction controls") << QString::fromUtf8("\u202egpj.\u202c\u2066\u200f\u2028")
                                            << "<U+202E>gpj.<U+202C><U+2066><U+200F><U+2028>";
    }

    // The output holds no character a terminal acts on but the line feeds that end its lines.
    static bool onlyLineFeedsAct(const std::string& output) {
        // `decodeNext` moves `pos` past one code point; only the line feed is accepted among the
        // terminal controls.
        for (std::size_t pos = 0; pos < output.size();) {
            const char32_t c = CastwardenKit::Text::decodeNext(output, pos);
            if (c != U'\n' && CastwardenKit::Text::isTerminalControl(c))
                return false;
        }
        // The output must also be valid UTF-8 as a whole, so a byte the decoder might skip still
        // fails the check.
        return CastwardenKit::Text::isValidUTF8(output);
    }

    void scanShowsControlsAsMarks_data() { addControlRows(); }

    void scanShowsControlsAsMarks() {
        if (fs::exists("/Applications"))
            QSKIP("this machine has an /Applications folder, which the scan would list too");
        QFETCH(QString, control);
        QFETCH(QString, mark);
        // The raw form is written into the bundle; the marked form is what the output must show in
        // its place.
        const std::string raw = control.toStdString();
        const std::string shown = mark.toStdString();
        // A binary property list, which holds any text: XML could not carry most of these.
        CastwardenTest::makeBundle(m_folder->path() / "home" / "Applications", "Odd.app",
                                   {{"CFBundleName", "Odd" + raw + "Name"},
                                    {"CFBundleShortVersionString", "1.0" + raw + "2"},
                                    {"SUFeedURL", "https://example.com/" + raw + "/appcast.xml"}},
                                   CastwardenTest::PlistFormat::binary);
        // The lower-case filter "odd" matches the name "Odd...", and only this bundle is found.
        const Run result = run({"--action", "scan-applications", "--company", "odd"});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, "Odd" + shown + "Name (v1.0" + shown + "2) | https://example.com/" + shown +
                                 "/appcast.xml\n");
        QCOMPARE(result.err, std::string("Found 1 Sparkle-enabled apps matching odd.\n"));
    }

    void auditShowsControlsAsMarksAndJSONEscapesThem_data() { addControlRows(); }

    // A stored app as a scan imports it: its name, installed version and feed (a file whose name holds
    // the characters too) reach the brief's lines and the JSON report.
    void auditShowsControlsAsMarksAndJSONEscapesThem() {
        QFETCH(QString, control);
        QFETCH(QString, mark);
        const std::string raw = control.toStdString();
        const std::string shown = mark.toStdString();
        // The feed file is a copy of Acme's, and its name holds the raw characters too.
        const fs::path feed = m_folder->path() / ("feed" + raw + ".xml");
        fs::copy_file(m_acme, feed);
        TrackedApp odd = makeApp("Odd" + raw + "Name", feed);
        odd.localShortVersion = "1.0" + raw + "2";
        writeStore({odd});
        const QString id = QString::fromStdString(odd.id.uuidString());
        // The feed path as the brief should show it, with each character replaced by its mark.
        const std::string shownFeed = (m_folder->path() / ("feed" + shown + ".xml")).string();

        const Run brief = run({"--action", "audit-sparkle-feed", "--app", id});
        QCOMPARE(brief.status, 0);
        QVERIFY2(brief.out.starts_with("# Sparkle Feed Report: Odd" + shown + "Name\n"), brief.out.c_str());
        // The app has a local short version but no local build, so the build is shown as "?".
        QVERIFY(brief.out.find("\n- **Installed Local App:** 1.0" + shown + "2 (build ?)\n") !=
                std::string::npos);
        // The findings quote the feed's path.
        QVERIFY(brief.out.find(" local file " + shownFeed + ". ") != std::string::npos);
        // The summary on standard error uses the marked name and the feed's version 2.1.
        QVERIFY(brief.err.starts_with("Odd" + shown + "Name 2.1: "));
        QVERIFY(onlyLineFeedsAct(brief.out) && onlyLineFeedsAct(brief.err));

        const Run json = run({"--action", "audit-sparkle-feed", "--app", id, "--as-json", "true"});
        QCOMPARE(json.status, 0);
        QVERIFY(onlyLineFeedsAct(json.out));
        // JSON's own escapes: the report reads back with the exact texts.
        const nlohmann::json report = nlohmann::json::parse(json.out);
        // The JSON keeps the exact raw text, through JSON's own escapes, not the marks used for
        // plain text.
        QCOMPARE(report.at("appName").get<std::string>(), odd.name);
        QVERIFY(std::any_of(report.at("issues").begin(), report.at("issues").end(), [&](const auto& issue) {
            return issue.at("detail").template get<std::string>().find(" local file " + feed.string() +
                                                                       ". ") != std::string::npos;
        }));
        QCOMPARE(report.at("localShortVersion").get<std::string>(), *odd.localShortVersion);

        // The all-feeds summary lines mark the name in the same way.
        const Run lines = run({"--action", "audit-all-sparkle-feeds"});
        QVERIFY(lines.out.find(" Odd" + shown + "Name (v2.1) \u2014 ") != std::string::npos);
        QVERIFY(onlyLineFeedsAct(lines.out));
    }

    // The notes keep their lines (CR LF too); within them, what a terminal acts on is marked.
    void releaseNotesKeepTheirLines() {
        // The version holds a direction control, and the notes hold CR LF, a tab, a C1 control, a
        // direction control, a lone CR and a line feed.
        const fs::path feed = m_folder->file(
            "notes.xml",
            // Character references: XML would turn a literal CR into a line feed.
            appcast("Notes", {item("3.0\u202e1", "300",
                                   "<description>a&#13;&#10;\tb\u009b31m\u202ec&#13;d\ne</description>")}));
        const Run result = run({"--action", "get-latest-release-notes", "--feed-url", path(feed)});
        QCOMPARE(result.status, 0);
        // CR LF and the tab are kept as written, and the line feed stays. The lone CR and the
        // other controls become marks. A blank line follows the heading because this item has no
        // date or link.
        QCOMPARE(result.out,
                 std::string("Notes 3.0<U+202E>1 (build 300)\n\na\r\n\tb<U+009B>31m<U+202E>c<U+000D>d\ne\n"));
        QCOMPARE(result.err, std::string("Notes version 3.0<U+202E>1 release notes fetched.\n"));
    }

    // Each row gives arguments that must be rejected as a usage error, and part of the message
    // that must appear.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown action") << QStringList{"--action", "audit-everything"} << "unknown action";
        QTest::newRow("no action name") << QStringList{"--action"} << "needs an action name";
        QTest::newRow("unknown parameter")
            << QStringList{"--action", "audit-sparkle-feed", "--verbose", "true"}
            << "has no parameter --verbose";
        QTest::newRow("field spelling is not the name")
            << QStringList{"--action", "audit-sparkle-feed", "--feedURL", "x"}
            << "has no parameter --feedURL";
        QTest::newRow("boolean") << QStringList{"--action", "audit-sparkle-feed", "--as-json", "yes"}
                                 << "--as-json takes true or false";
        QTest::newRow("number") << QStringList{"--action", "get-latest-release-notes", "--release-index",
                                               "1.5"}
                                << "--release-index takes a whole number";
        QTest::newRow("option raw value")
            << QStringList{"--action", "open-app-in-castwarden", "--view-mode", "Dashboard"}
            << "--view-mode takes one of <preview|dashboard>";
        QTest::newRow("category") << QStringList{"--action", "audit-all-sparkle-feeds", "--category",
                                                 "My Apps"}
                                  << "--category takes one of <myApps|famous|all>";
        QTest::newRow("unknown app") << QStringList{"--action", "audit-sparkle-feed", "--app", "zzz"}
                                     << "no tracked app matches 'zzz' by id, name, company or feed URL";
        // Trimmed and lower-cased, " O" is a piece of both Broken and Famous One, so matching
        // stops at names and the message lists both with their ids.
        QTest::newRow("several apps fit")
            << QStringList{"--action", "audit-sparkle-feed", "--app", " O"}
            << "' O' matches 2 tracked apps; give one's id or exact name:\n  Broken, id {broken-id}\n"
               "  Famous One, id {famous-id}";
        QTest::newRow("unknown option") << QStringList{"--verbose"} << "unknown option '--verbose'";
        QTest::newRow("unknown option after a link")
            << QStringList{"castwarden://dashboard", "-x"} << "unknown option '-x'";
        // `-platform` is passed on to Qt, so a missing value is caught before the program starts.
        QTest::newRow("Qt option without its value") << QStringList{"-platform"} << "-platform needs a value";
        QTest::newRow("mode option not first")
            << QStringList{"castwarden://dashboard", "--help"} << "--help comes first";
        QTest::newRow("missing value")
            << QStringList{"--action", "audit-sparkle-feed", "--feed-url"} << "--feed-url needs a value";
        // Written the GNU way, each error names the option as written.
        QTest::newRow("boolean after =") << QStringList{"--action", "audit-sparkle-feed", "--as-json=yes"}
                                         << "--as-json takes true or false, not 'yes'.";
        QTest::newRow("unknown parameter with a value after =")
            << QStringList{"--action=audit-sparkle-feed", "--feedURL=/x.xml"}
            << "audit-sparkle-feed has no parameter --feedURL.";
        QTest::newRow("unknown action after =")
            << QStringList{"--action=audit-everything"} << "unknown action 'audit-everything'";
        QTest::newRow("no action name after =")
            << QStringList{"--activate-action="} << "--activate-action needs an action name";
        QTest::newRow("no folder after =")
            << QStringList{"--capture-screenshots="} << "--capture-screenshots needs a folder";
        QTest::newRow("value for a mode without one")
            << QStringList{"--version=2"} << "--version takes no value";
        QTest::newRow("mode option after = not first")
            << QStringList{"castwarden://dashboard", "--action=scan-applications"} << "--action comes first";
        QTest::newRow("repeated") << QStringList{"--action", "scan-applications", "--company",
                                                 "a",        "--company",         "b"}
                                  << "--company is given more than once";
        QTest::newRow("stray word") << QStringList{"--action", "scan-applications", "acme"}
                                    << "expected a parameter";
        QTest::newRow("help with more")
            << QStringList{"--help", "now"} << "--help takes no further arguments";
    }

    // Every usage error exits with status 2 and writes nothing to standard output. Standard error
    // has at least two lines: the first starts with the program name prefix, and the last is the
    // usage line.
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run result = run(expand(arguments));
        QCOMPARE(result.status, 2);
        QCOMPARE(result.out, std::string());
        const QStringList lines = QString::fromStdString(result.err).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2 && lines.front().startsWith("castwarden-app: "), result.err.c_str());
        // The message is expanded too, so rows can expect an app's id.
        QVERIFY2(QString::fromStdString(result.err).contains(expand({message}).front()), result.err.c_str());
        QCOMPARE(lines.back(),
                 QString::fromStdString(Castwarden::Automation::ActionCommandLine::usageLine()));
    }

    // What a running window is handed: each parameter's name and its value, whichever way written.
    void parametersAsGiven_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("pairs"); // name=value

        QTest::newRow("next argument") << QStringList{"--activate-action", "audit-sparkle-feed", "--feed-url",
                                                      "https://example.com/a.xml"}
                                       << QStringList{"feed-url=https://example.com/a.xml"};
        QTest::newRow("after =") << QStringList{"--activate-action=audit-sparkle-feed",
                                                "--feed-url=https://example.com/a=b.xml"}
                                 << QStringList{"feed-url=https://example.com/a=b.xml"};
        // A flag followed by another option, or given last, is taken as true.
        QTest::newRow("flags alone, before another option and last")
            << QStringList{"--activate-action", "audit-sparkle-feed", "--as-json", "--verify-live-links"}
            << QStringList{"as-json=true", "verify-live-links=true"};
        QTest::newRow("flag with its value") << QStringList{"--activate-action", "audit-sparkle-feed",
                                                            "--as-json", "false", "--verify-live-links=false"}
                                             << QStringList{"as-json=false", "verify-live-links=false"};
        // "-1" after a number parameter is read as its value, not as an option.
        QTest::newRow("a negative number is a value")
            << QStringList{"--activate-action", "get-latest-release-notes", "--release-index", "-1"}
            << QStringList{"release-index=-1"};
        // The relative path is joined to the test's own current directory, which `{cwd}` stands
        // for.
        QTest::newRow("a relative path is made absolute")
            << QStringList{"--activate-action", "audit-sparkle-feed", "--feed-url=./feeds/appcast.xml"}
            << QStringList{"feed-url={cwd}/feeds/appcast.xml"};
    }

    void parametersAsGiven() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, pairs);
        std::vector<std::string> written;
        for (const QString& argument : arguments)
            written.push_back(argument.toStdString());
        const auto invocation = Castwarden::Automation::ActionCommandLine::parse(written);
        QStringList given;
        for (const auto& [name, value] : invocation.arguments)
            given << QString::fromStdString(name + "=" + value);
        pairs.replaceInStrings("{cwd}", QString::fromStdString(fs::current_path().string()));
        QCOMPARE(given, pairs);
    }

    // Relative text is joined to `/srv/feeds` without resolving "..". "~", URLs of any scheme and
    // blank text are returned as given, apart from trimming; the fetcher rejects what it cannot
    // read.
    void feedAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("in the folder") << "./appcast.xml"
                                       << "/srv/feeds/appcast.xml";
        QTest::newRow("bare file name") << "appcast.xml"
                                        << "/srv/feeds/appcast.xml";
        QTest::newRow("folder above, as the system follows it") << "../appcast.xml"
                                                                << "/srv/feeds/../appcast.xml";
        QTest::newRow("spaces in the path, trimmed around") << "  my feeds/app cast.xml\n"
                                                            << "/srv/feeds/my feeds/app cast.xml";
        QTest::newRow("absolute path") << "/srv/appcast.xml"
                                       << "/srv/appcast.xml";
        QTest::newRow("home folder") << "~/appcast.xml"
                                     << "~/appcast.xml";
        QTest::newRow("https URL") << "https://example.com/appcast.xml"
                                   << "https://example.com/appcast.xml";
        QTest::newRow("file URL") << "file:///srv/appcast.xml"
                                  << "file:///srv/appcast.xml";
        // The fetcher names what it refuses.
        QTest::newRow("another scheme") << "ftp://example.com/appcast.xml"
                                        << "ftp://example.com/appcast.xml";
        QTest::newRow("blank stays blank") << "   "
                                           << "   ";
    }

    void feedAddresses() {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QCOMPARE(QString::fromStdString(Castwarden::Automation::ActionCommandLine::feedAddressFrom(
                     text.toStdString(), "/srv/feeds")),
                 address);
    }

    // Lookup order: id, exact name, a trimmed and lower-cased piece of a name, then a piece of the
    // company, then a piece of the feed URL.
    void appIsResolvedAsTheEntityQuery_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("id") << "{beta-id}"
                            << "Beta";
        QTest::newRow("exact name") << "Famous One"
                                    << "Famous One";
        QTest::newRow("trimmed, lower-cased piece of a name") << "  ACM\n"
                                                              << "Acme";
        QTest::newRow("else a piece of the company") << "co"
                                                     << "Acme";
        // "beta.x" is a piece only of Beta's feed path, so the lookup reaches the feed URL step.
        QTest::newRow("else a piece of the feed URL") << "beta.x"
                                                      << "Beta";
    }

    // Release notes are used because their standard error line begins with the resolved app's
    // name.
    void appIsResolvedAsTheEntityQuery() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        const Run result = run({"--action", "get-latest-release-notes", "--app", expand({text}).front()});
        QCOMPARE(result.status, 0);
        QVERIFY2(QString::fromStdString(result.err).startsWith(name + " version "), result.err.c_str());
    }

    // The whole name as a castwarden:// link matches it, before any piece of one: here every other
    // step would find both apps.
    void appNamedInAnyLetterCase_data() {
        // Both stored apps contain this text, so it must match the whole name, in any letter case,
        // before any piece of a name is tried.
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case") << "iterm2";
        QTest::newRow("spaces around, upper case") << "  ITERM2 \n";
        QTest::newRow("as written") << "iTerm2";
    }

    void appNamedInAnyLetterCase() {
        QFETCH(QString, text);
        // Only the app whose whole name matches uses Acme's feed, so the 2.1 in the message shows
        // which app was picked.
        writeStore({makeApp("iTerm2 Nightly", m_beta), makeApp("iTerm2", m_acme)});
        const Run result = run({"--action", "get-latest-release-notes", "--app", text});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.err, std::string("iTerm2 version 2.1 release notes fetched.\n"));
        // A piece of a name is still a piece: both apps have it.
        const Run piece = run({"--action", "get-latest-release-notes", "--app", "term"});
        // "term" is a piece of both names, so the lookup is ambiguous and fails as a usage error.
        QCOMPARE(piece.status, 2);
    }

    // `--help` or `-h` anywhere after the action name prints that action's help, even after
    // parameters that would fail or an app that matches nothing.
    void helpAnywhereAfterTheAction_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("after a parameter")
            << QStringList{"--action", "audit-sparkle-feed", "--app", "Acme", "--help"};
        QTest::newRow("between parameters")
            << QStringList{"--action", "audit-sparkle-feed", "--as-json", "true", "-h", "--app", "Acme"};
        QTest::newRow("after parameters that would not parse")
            << QStringList{"--action", "audit-sparkle-feed", "--no-such", "x", "--help"};
        QTest::newRow("desktop action")
            << QStringList{"--activate-action", "audit-sparkle-feed", "--app", "zzz", "--help"};
    }

    // The help goes to standard output with status 0, and standard error stays empty.
    void helpAnywhereAfterTheAction() {
        QFETCH(QStringList, arguments);
        const Run result = run(arguments);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, Castwarden::Automation::ActionCommandLine::actionHelpText(
                                 Castwarden::Automation::AuditSparkleFeedIntent::metadata()));
        QCOMPARE(result.err, std::string());
    }

    // Each of these starts or reaches a window, and `run` removes every display variable.
    void windowStartsWithoutADisplayEndAtOnce_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain start") << QStringList{};
        QTest::newRow("link") << QStringList{"castwarden://dashboard"};
        QTest::newRow("file path") << QStringList{"{acme}"};
        QTest::newRow("open action") << QStringList{"--action", "open-app-in-castwarden"};
        QTest::newRow("desktop action") << QStringList{"--activate-action", "scan-applications"};
        // Naming the X11 platform explicitly still finds no display.
        QTest::newRow("X11 platform named") << QStringList{"-platform", "xcb"};
        // The capture flag with no folder after it asks for no capture.
        QTest::newRow("capture flag alone") << QStringList{"--capture-screenshots"};
        QTest::newRow("link, then the capture flag alone")
            << QStringList{"castwarden://dashboard", "--capture-screenshots"};
    }

    // Without a display the program exits at once with status 1 and one message on standard error.
    void windowStartsWithoutADisplayEndAtOnce() {
        QFETCH(QStringList, arguments);
        const Run result = run(expand(arguments));
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, std::string());
        QCOMPARE(result.err, Castwarden::Automation::LaunchEnvironment::noDisplayMessage() + "\n");
    }

    void conventionalOptionsNeedNoDisplay() {
        namespace CommandLine = Castwarden::Automation::ActionCommandLine;
        // Help needs no display and writes nothing to standard error.
        for (const char* help : {"-h", "--help"}) {
            const Run result = run({help});
            QCOMPARE(result.status, 0);
            QCOMPARE(result.out, CommandLine::helpText());
            QCOMPARE(result.err, std::string());
        }
        // Every mode is in the usage.
        for (const char* mode :
             {"--action <name> [--<parameter> <value>]", "--action <name> --help", "--activate-action <name>",
              "--list-actions", "--capture-screenshots <folder>", "--version", "-h | --help"})
            QVERIFY2(CommandLine::helpText().find(mode) != std::string::npos, mode);

        const Run version = run({"--version"});
        QCOMPARE(version.status, 0);
        // `CASTWARDEN_VERSION` comes from the build.
        QCOMPARE(version.out, std::string("Castwarden " CASTWARDEN_VERSION "\n"));

        const Run actionHelp = run({"--action", "get-latest-release-notes", "--help"});
        QCOMPARE(actionHelp.status, 0);
        QCOMPARE(actionHelp.out, CommandLine::actionHelpText(
                                     Castwarden::Automation::GetLatestReleaseNotesIntent::metadata()));
        // The release index parameter is shown with its type, its description and its default.
        QVERIFY(
            actionHelp.out.find("--release-index <number>\n      Release Offset (0 = Latest). Default: 0.") !=
            std::string::npos);
        // Help for an unknown action is still a usage error, so the exit status is 2.
        QCOMPARE(run({"--action", "no-such-action", "-h"}).status, 2);
    }

    void unusableStoreStaysInPlace() {
        // Truncated JSON that the store cannot load.
        CastwardenTest::writeFile(m_storePath, std::string("[{\"broken\""));
        m_storeBytes = readFile(m_storePath);
        // The famous feeds stand in; resolving an app reads the store without moving it aside.
        const Run result = run({"--action", "audit-sparkle-feed", "--app", "Acme"});
        // Acme is not among the apps that stand in, so the lookup fails as a usage error.
        QCOMPARE(result.status, 2);
        // The data folder still holds only the store file, and `cleanup` checks that its bytes are
        // unchanged.
        QCOMPARE(std::distance(fs::directory_iterator(m_storePath.parent_path()), fs::directory_iterator()),
                 1);
    }

    // Every action appears as "name: title", followed by each of its parameters as "--name ".
    void listsActionsAndHelp() {
        const Run list = run({"--list-actions"});
        QCOMPARE(list.status, 0);
        for (const Castwarden::Automation::ActionMetadata& action : Castwarden::Automation::allActions()) {
            QVERIFY(list.out.find(Castwarden::Automation::actionName(action) + ": " + action.title + "\n") !=
                    std::string::npos);
            for (const auto& parameter : action.parameters)
                QVERIFY(list.out.find("--" + Castwarden::Automation::parameterName(parameter) + " ") !=
                        std::string::npos);
        }
        // Suggested phrases for actions are quoted in the list.
        QVERIFY(list.out.find("\"Audit my Sparkle feeds in Castwarden\"") != std::string::npos);
        QVERIFY(list.out.find("\"Find Sparkle feeds in Castwarden\"") != std::string::npos);
        // Each shortcut with its title, symbol and tile colour.
        QVERIFY(list.out.find("  Shortcut \"Audit All Feeds\" (symbol checkmark.shield, blue tile), phrases: "
                              "\"Audit my Sparkle feeds in Castwarden\", \"Check all Sparkle feeds with "
                              "Castwarden\", \"Check feed health in Castwarden\"\n") != std::string::npos);
        QVERIFY(list.out.find("\"Open in Castwarden\" (symbol sparkles, blue tile)") != std::string::npos);

        const Run help = run({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.find("--action <name> [--<parameter> <value>]") != std::string::npos);
        // The help explains how a field name becomes a parameter name.
        QVERIFY(help.out.find("feedURL is --feed-url") != std::string::npos);
        // Every action by name and title, and where the library and the settings are.
        for (const Castwarden::Automation::ActionMetadata& action : Castwarden::Automation::allActions()) {
            const std::string name = Castwarden::Automation::actionName(action);
            // Each action has a line indented by two spaces, starting with its name and ending
            // with two spaces and its title.
            const std::size_t at = help.out.find("\n  " + name + " ");
            QVERIFY2(at != std::string::npos, name.c_str());
            // The line runs from just after the newline found up to the next newline.
            const std::string line = help.out.substr(at + 1, help.out.find('\n', at + 1) - at - 1);
            QVERIFY2(line.ends_with("  " + action.title), line.c_str());
        }
        QVERIFY(help.out.find("$XDG_DATA_HOME/Castwarden/feeds.json") != std::string::npos);
        QVERIFY(help.out.find("$XDG_CONFIG_HOME/Castwarden/Castwarden.conf") != std::string::npos);

        // A parameter that says it is optional is not told so twice.
        for (const std::string& text : {list.out, help.out}) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                const std::size_t first = line.find("Optional");
                QVERIFY2(first == std::string::npos || line.find("Optional", first + 1) == std::string::npos,
                         line.c_str());
            }
        }
        // The company parameter's description already says it is optional, so no second note is
        // added to it.
        QVERIFY(list.out.find("--company <text>\n      Company or Filter. Optional company name, developer "
                              "signing name, or bundle ID prefix.\n") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(ActionCommandLineTest)
#include "ActionCommandLineTest.moc"
