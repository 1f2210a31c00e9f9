// AppState's user actions against a real store file, a real local HTTP server and real signatures.
#include "Castwarden/AppState.h"
#include "Castwarden/CommandTable.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/StateSeeding.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Base64.h"
#include "CastwardenKit/support/URL.h"
#include "support/TestHTTPServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Castwarden::AppState;
using Castwarden::CategoryFilter;
using Castwarden::Command;
using Castwarden::StateSeeding;
using Castwarden::WorkspaceMode;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using CastwardenTest::TestHTTPServer;

namespace {

// Runs a command as the menu or a button does.
void trigger(AppState& state, Command command) {
    // The command goes through the same QAction that CommandTable hands to menus and buttons, not
    // through a direct call on AppState.
    Castwarden::CommandTable::of(state).action(command)->trigger();
}

// Upper bound, in milliseconds, for each wait on a feed load or on a link or EdDSA check.
constexpr int loadWaitMs = 15000;

// Each call draws a fresh random id, so two apps made with the same name are still distinct
// entries. The company is derived from the name, e.g. "Beta" gives "Beta Inc.", which the merge
// test checks survives.
TrackedApp makeApp(const std::string& name, const std::string& feedURL,
                   FeedCategory category = FeedCategory::myApps) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = name;
    app.feedURL = feedURL;
    app.category = category;
    app.company = name + " Inc.";
    return app;
}

// One <item> of a test appcast. build fills the title, sparkle:version and shortVersionString; the
// optional fields are written only when set.
struct Item {
    std::string build;
    std::string enclosureURL;
    std::optional<long long> length;
    std::optional<std::string> edSignature;
    std::optional<std::string> notesLink;
};

// Items are written in the order given. Tests that list build "2" before "1" see "2" as the
// release shown first and reach "1" with goOlder. Example: build "3" gives the title "Version 3",
// sparkle:version 3 and shortVersionString 3.0.
std::string appcast(const std::vector<Item>& items) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
        "<channel><title>Test Feed</title>\n";
    for (const Item& item : items) {
        xml += "<item><title>Version " + item.build + "</title><sparkle:version>" + item.build +
               "</sparkle:version><sparkle:shortVersionString>" + item.build +
               ".0</sparkle:shortVersionString>";
        if (item.notesLink)
            xml += "<sparkle:releaseNotesLink>" + *item.notesLink + "</sparkle:releaseNotesLink>";
        // An empty enclosureURL leaves out the whole enclosure element, length and signature
        // included, which is how tests build a release without an archive.
        if (!item.enclosureURL.empty()) {
            xml += "<enclosure url=\"" + item.enclosureURL + "\" type=\"application/octet-stream\"";
            if (item.length)
                xml += " length=\"" + std::to_string(*item.length) + "\"";
            if (item.edSignature)
                xml += " sparkle:edSignature=\"" + *item.edSignature + "\"";
            xml += "/>";
        }
        xml += "</item>\n";
    }
    return xml + "</channel></rss>\n";
}

// An Ed25519 key pair made for the test, signing the way Sparkle 2 does (over the SHA-512 digest).
class Signer {
public:
    // Each Signer makes its own key pair, so a signature from one does not verify under another's
    // public key. The EdDSA tests use a second Signer to get a wrong key.
    Signer() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~Signer() { EVP_PKEY_free(m_key); }
    // Copying is deleted so the key is freed exactly once, by the destructor.
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    // Exports the 32 raw public-key bytes as base64, not a DER or PEM structure. This is the form
    // the tests store in publicEDKey or paste as an override.
    std::string publicKeyBase64() const {
        std::vector<std::uint8_t> raw(32);
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(m_key, raw.data(), &length);
        return CastwardenKit::Base64::encode(raw);
    }

    // The message given to Ed25519 is the 64-byte SHA-512 digest of the archive, not the archive
    // itself. EVP_DigestSignInit gets no digest type because Ed25519 hashes internally. A verifier
    // must therefore digest the downloaded archive the same way before checking the 64-byte
    // signature.
    std::string signatureBase64(const std::string& archive) const {
        std::uint8_t digest[SHA512_DIGEST_LENGTH];
        SHA512(reinterpret_cast<const unsigned char*>(archive.data()), archive.size(), digest);
        std::vector<std::uint8_t> signature(64);
        std::size_t length = signature.size();
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, signature.data(), &length, digest, sizeof digest);
        EVP_MD_CTX_free(context);
        return CastwardenKit::Base64::encode(signature);
    }

private:
    EVP_PKEY* m_key = nullptr;
};

// QVERIFY and QCOMPARE inside this void helper return only from the helper: a failure is recorded,
// but the calling test carries on. Parent folders are created and an existing file is overwritten
// from the start.
void writeFile(const QString& path, const std::string& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.data(), static_cast<qint64>(content.size())),
             static_cast<qint64>(content.size()));
}

// Keeps list order, so comparing names also checks sorting.
std::vector<std::string> names(const std::vector<TrackedApp>& apps) {
    std::vector<std::string> result;
    for (const TrackedApp& app : apps)
        result.push_back(app.name);
    return result;
}

// An absent banner becomes an empty string, so checks such as startsWith work whether or not a
// banner is showing.
QString banner(const AppState& state) {
    return state.window().statusBanner().value_or(QString());
}

} // namespace

// m_dir lives as long as the test object, so the same store path is reused from test to test.
// stateWith clears the old store first, and init builds a new server per test so routes and
// request counts start empty.
class AppStateActionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHTTPServer> m_server;

    QString storePath() const { return m_dir.filePath(QStringLiteral("store/feeds.json")); }
    CastwardenKit::URL storeURL() const { return CastwardenKit::URL::fileURL(storePath().toStdString()); }

    // A store-backed state over `apps`, written to the temporary store first.
    std::unique_ptr<AppState> stateWith(const std::vector<TrackedApp>& apps) {
        // The old file is removed and the new list is saved before the AppState is built, so it
        // loads exactly these apps and not a previous test's store.
        QFile::remove(storePath());
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        CastwardenKit::FeedStore::save(apps, storeURL());
        return std::make_unique<AppState>(storePath());
    }

    // What the store file holds now.
    std::vector<TrackedApp> stored() const { return CastwardenKit::FeedStore::load(storeURL()); }
    // Raw bytes of the store. An empty array is returned when the file cannot be opened, and JSON
    // parsing then treats it as not an array.
    QByteArray storedText() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A URL on the local server that answers 404, so no test ever reaches the outside network.
    std::string unserved(const std::string& name) const { return m_server->url("/unserved/" + name); }

    // Registers the feed body on the server and returns its full URL. Tests call it again on the
    // same path to change what a later reload receives.
    std::string serveFeed(const std::string& path, const std::vector<Item>& items) {
        m_server->serve(path, appcast(items));
        return m_server->url(path);
    }

    // Polls every 10 ms, with qWait processing events so the load's results can arrive, until the
    // load state is loaded or failed or loadWaitMs passes. It returns true only when loaded, so
    // !waitLoaded(...) is how tests wait for a feed to fail.
    static bool waitLoaded(AppState& state, const UUID& id) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < loadWaitMs) {
            if (state.feedLoadState(id).isLoaded() || state.feedLoadState(id).isFailed())
                return state.feedLoadState(id).isLoaded();
            QTest::qWait(10);
        }
        return false;
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHTTPServer>();
        // The clipboard starts as "untouched" in each test, so a test can prove that a refused
        // copy left it alone.
        Castwarden::Clipboard::setPlainText(QStringLiteral("untouched"));
    }
    // Dropping the server after each test ends its routes and request counts with that test.
    void cleanup() { m_server.reset(); }

    // --- Library editing -------------------------------------------------------------------------

    void importMergesByTrimmedLowercasedURLSortsSavesAndSelects() {
        // The tracked app already has a path, a short version and a key, and the merge must keep
        // all three.
        TrackedApp tracked = makeApp("beta", m_server->url("/Beta/appcast.xml"));
        tracked.localAppPath = "/Applications/Beta.app";
        tracked.localShortVersion = "1.0";
        tracked.publicEDKey = "OLDKEY";
        const TrackedApp famous = makeApp("Aardvark", unserved("aardvark.xml"), FeedCategory::famous);
        auto state = stateWith({tracked, famous});
        const int savesBefore = state->library().storeSaveCount();

        // This is the tracked URL, only upper-cased and padded with spaces and a newline. Trimming
        // and lower-casing make it match, so it merges into "beta" instead of adding an entry; its
        // name and famous category are not taken.
        TrackedApp scanned = makeApp(
            "Beta Scanned", "  " + QString::fromStdString(tracked.feedURL).toUpper().toStdString() + " \n",
            FeedCategory::famous);
        scanned.localAppPath = "/elsewhere/Beta.app";
        scanned.localBuildVersion = "77";
        scanned.bundleIdentifier = "com.example.beta";
        const TrackedApp alpha = makeApp("Alpha", m_server->url("/alpha.xml"));
        // Matches alpha from the same batch once trimmed and lower-cased, so the batch is
        // deduplicated against itself too.
        TrackedApp alphaAgain = makeApp("Alpha twin", " " + m_server->url("/ALPHA.XML"));
        alphaAgain.localShortVersion = "9.9";

        // The count is of new entries only: scanned merges into beta and alphaAgain into alpha,
        // which leaves 1 (alpha).
        QCOMPARE(state->importApps({scanned, alpha, alphaAgain}), 1);

        // My-apps entries sort ahead of famous ones, so Aardvark ends last despite its name.
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Alpha", "beta", "Aardvark"}));
        // The merge keeps the existing id, feed URL text, category and company. It only fills
        // fields the entry lacked, here the build version and bundle identifier.
        const TrackedApp& merged = state->apps()[1];
        QCOMPARE(merged.id, tracked.id);
        QCOMPARE(merged.feedURL, tracked.feedURL);
        QCOMPARE(merged.category, FeedCategory::myApps);
        QCOMPARE(merged.company, tracked.company);
        QCOMPARE(merged.localAppPath, tracked.localAppPath);                   // a known path stays
        QCOMPARE(merged.localShortVersion, std::optional<std::string>("1.0")); // incoming none keeps it
        QCOMPARE(merged.localBuildVersion, std::optional<std::string>("77"));
        QCOMPARE(merged.bundleIdentifier, std::optional<std::string>("com.example.beta"));
        QCOMPARE(merged.publicEDKey, std::optional<std::string>("OLDKEY"));
        QCOMPARE(state->apps()[0].id, alpha.id);
        QCOMPARE(state->apps()[0].localShortVersion,
                 std::optional<std::string>("9.9")); // second merged into first

        QCOMPARE(state->selectedAppID(), std::optional<UUID>(tracked.id)); // first incoming merged into it
        // One save for the whole import, however many entries it touched.
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(names(stored()), names(state->apps()));
    }

    void importEmptyStillSortsAndSaves() {
        const TrackedApp famous = makeApp("Aardvark", unserved("a.xml"), FeedCategory::famous);
        const TrackedApp mine = makeApp("Zed", unserved("z.xml"));
        auto state = stateWith({famous, mine});
        // Clears whatever selection the state started with, so the test can see that the import
        // leaves it empty.
        StateSeeding::setSelectedAppID(*state, std::nullopt);
        const int savesBefore = state->library().storeSaveCount();

        // Even an empty import re-sorts the library and saves it once: Zed, a my app, moves ahead
        // of the famous Aardvark.
        QCOMPARE(state->importApps({}), 0);
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Zed", "Aardvark"}));
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(names(stored()), names(state->apps()));
        QVERIFY(!state->selectedAppID());
    }

    // Enum values travel as ints through the data columns and are cast back in the test.
    void importFilterSwitch_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("expectedFilter");
        QTest::newRow("famous filter, my app: switches to all")
            << int(CategoryFilter::famous) << int(FeedCategory::myApps) << int(CategoryFilter::all);
        QTest::newRow("my apps filter, famous app: filter stays")
            << int(CategoryFilter::myApps) << int(FeedCategory::famous) << int(CategoryFilter::myApps);
        QTest::newRow("famous filter, famous app: filter stays")
            << int(CategoryFilter::famous) << int(FeedCategory::famous) << int(CategoryFilter::famous);
    }
    // After an import the new app is selected. Per the rows, the filter switches to all only when
    // a famous filter would hide an imported my app.
    void importFilterSwitch() {
        QFETCH(int, filter);
        QFETCH(int, category);
        QFETCH(int, expectedFilter);
        auto state = stateWith({makeApp("Existing", unserved("e.xml"))});
        state->window().setCategoryFilter(CategoryFilter(filter));
        // This URL is not served, so any load the new entry starts fails locally.
        const TrackedApp incoming = makeApp("New", m_server->url("/missing.xml"), FeedCategory(category));
        QCOMPARE(state->importApps({incoming}), 1);
        QCOMPARE(state->window().categoryFilter(), CategoryFilter(expectedFilter));
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(incoming.id));
    }

    // A new app goes to the front (Zulu ahead of Alpha and Beta), is selected and saved once, and
    // its feed is fetched exactly once.
    void addNewAppGoesFirstSelectedAndLoadsOnce() {
        // One release, build "10", with no enclosure.
        const std::string url = serveFeed("/new.xml", {{"10", "", {}, {}, {}}});
        auto state = stateWith({makeApp("Alpha", unserved("a.xml")), makeApp("Beta", unserved("b.xml"))});
        const int savesBefore = state->library().storeSaveCount();
        const TrackedApp added = makeApp("Zulu", url);
        state->addOrUpdateApp(added);

        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Zulu", "Alpha", "Beta"}));
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(added.id));
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(stored().front().id, added.id);
        QVERIFY(waitLoaded(*state, added.id));
        // One fetch: selecting the new app does not start a load of its own besides the forced one.
        QTest::qWait(200);
        QCOMPARE(m_server->requestCount("GET", "/new.xml"), std::size_t(1));
    }

    // The URL text is compared as written. Unchanged text saves without loading, while a change in
    // letter case alone counts as a change and forces a load.
    void updateLoadsOnlyWhenFeedURLTextChanged_data() {
        QTest::addColumn<QString>("newPath");
        QTest::addColumn<int>("expectedFetches");
        QTest::newRow("same URL: saved, no load") << QStringLiteral("/feed.xml") << 0;
        QTest::newRow("letter case only: forced load") << QStringLiteral("/FEED.xml") << 1;
    }
    void updateLoadsOnlyWhenFeedURLTextChanged() {
        QFETCH(QString, newPath);
        QFETCH(int, expectedFetches);
        // Both spellings are served so that the case-changed URL can load.
        serveFeed("/feed.xml", {{"1", "", {}, {}, {}}});
        serveFeed("/FEED.xml", {{"1", "", {}, {}, {}}});
        TrackedApp app = makeApp("Mine", m_server->url("/feed.xml"));
        auto state = stateWith({makeApp("Other", unserved("o.xml")), app});
        const std::optional<UUID> selectionBefore = state->selectedAppID();
        const int savesBefore = state->library().storeSaveCount();

        app.name = "Mine Renamed";
        app.feedURL = m_server->url(newPath.toStdString());
        state->addOrUpdateApp(app);
        // Updating keeps the entry in place: "Mine Renamed" would sort before "Other" but stays
        // second.
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Other", "Mine Renamed"}));
        QCOMPARE(state->selectedAppID(), selectionBefore);
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(stored()[1].name, std::string("Mine Renamed"));
        // When no load is expected the test still waits 200 ms, so a stray fetch would show up in
        // the counts.
        if (expectedFetches > 0)
            QVERIFY(waitLoaded(*state, app.id));
        else
            QTest::qWait(200);
        QCOMPARE(m_server->requestCount("GET", "/feed.xml") + m_server->requestCount("GET", "/FEED.xml"),
                 std::size_t(expectedFetches));
    }

    // Rows: with no search, the next selection is the first visible app; with a search that hides
    // everything, it falls back to the first app in the library.
    void deleteSelectedChoosesNextSelection_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first visible app") << QString() << QStringLiteral("Beta");
        QTest::newRow("nothing visible: first of the library")
            << QStringLiteral("zzz") << QStringLiteral("Famous");
    }
    void deleteSelectedChoosesNextSelection() {
        QFETCH(QString, search);
        QFETCH(QString, expected);
        const TrackedApp famous = makeApp("Famous", unserved("f.xml"), FeedCategory::famous);
        const TrackedApp alpha = makeApp("Alpha", unserved("a.xml"));
        const TrackedApp beta = makeApp("Beta", unserved("b.xml"));
        auto state = stateWith({famous, alpha, beta});
        StateSeeding::setSelectedAppID(*state, alpha.id);
        state->setSearchText(search);
        // Seeded again after the search, so alpha is selected whatever setSearchText did to the
        // selection.
        StateSeeding::setSelectedAppID(*state, alpha.id);
        const int savesBefore = state->library().storeSaveCount();

        state->deleteApp(alpha);
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Famous", "Beta"}));
        QVERIFY(state->selectedApp());
        QCOMPARE(QString::fromStdString(state->selectedApp()->name), expected);
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(names(stored()), names(state->apps()));
    }

    // Deleting the only entry clears the selection and writes an empty JSON array rather than an
    // empty file.
    void deleteOnlyEntrySavesEmptyArray() {
        const TrackedApp only = makeApp("Only", unserved("o.xml"));
        auto state = stateWith({only});
        state->deleteApp(only);
        QVERIFY(state->apps().empty());
        QVERIFY(!state->selectedAppID());
        // Both checks are needed: an empty or unreadable file also yields an empty array(), so
        // only isArray proves that "[]" was written.
        QCOMPARE(QJsonDocument::fromJson(storedText()).array().size(), 0);
        QVERIFY(QJsonDocument::fromJson(storedText()).isArray());
    }

    // Deleting an app that is not selected keeps the selection and its loaded feed, and clears the
    // deleted app's stored release index.
    void deleteUnselectedKeepsSelectionAndItsState() {
        const std::string url = serveFeed("/keep.xml", {{"1", "", {}, {}, {}}});
        const TrackedApp kept = makeApp("Kept", url);
        const TrackedApp other = makeApp("Other", m_server->url("/other.xml"));
        auto state = stateWith({kept, other});
        state->selectApp(kept);
        QVERIFY(waitLoaded(*state, kept.id));
        // Index 3 is seeded so the test can see that the deletion resets it to 0.
        StateSeeding::setReleaseIndex(*state, other.id, 3);
        state->deleteApp(other);
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(kept.id));
        QVERIFY(state->feedLoadState(kept.id).isLoaded());
        QCOMPARE(state->window().storedReleaseIndex(other.id), 0);
        QCOMPARE(stored().size(), std::size_t(1));
    }

    // Opening a local file adds a draft entry, selects it and arms the file watcher. Deleting the
    // draft must move the selection to Web and disarm the watcher, so a later save of the file
    // starts no reload.
    void deletingWatchedDraftStopsItsReloads() {
        const QString draftPath = m_dir.filePath(QStringLiteral("Gone/appcast.xml"));
        writeFile(draftPath, appcast({{"1", "", {}, {}, {}}}));
        const TrackedApp web = makeApp("Web", m_server->url("/web.xml"));
        auto state = stateWith({web});
        state->openLocalAppcastFile(QUrl::fromLocalFile(draftPath));
        const std::optional<TrackedApp> draft = state->selectedApp();
        QVERIFY(draft);
        QVERIFY(waitLoaded(*state, draft->id));
        QVERIFY(state->localFileWatcher().isArmed());

        state->deleteApp(*draft);
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(web.id));
        QVERIFY(!state->localFileWatcher().isArmed());
        QVERIFY(!state->isWatchingLocalFile());

        writeFile(draftPath, appcast({{"2", "", {}, {}, {}}}));
        // Half a second gives a still-armed watcher time to fire. No "Reloaded" banner and an idle
        // load state show that it did not.
        QTest::qWait(500);
        QVERIFY2(!banner(*state).startsWith(QStringLiteral("Reloaded")), qPrintable(banner(*state)));
        QVERIFY(state->feedLoadState(draft->id).isIdle());
    }

    void moveAppChangesCategoryInPlace() {
        const TrackedApp first = makeApp("First", unserved("1.xml"));
        const TrackedApp second = makeApp("Second", unserved("2.xml"));
        auto state = stateWith({first, second});
        const int savesBefore = state->library().storeSaveCount();

        // An app that is not in the library is ignored, and nothing is saved.
        state->moveApp(makeApp("Stranger", unserved("s.xml")), FeedCategory::famous);
        QCOMPARE(state->library().storeSaveCount(), savesBefore);

        // Moving only changes the category in place. First, now famous, stays ahead of the my-apps
        // Second instead of being re-sorted.
        state->moveApp(first, FeedCategory::famous);
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"First", "Second"}));
        QCOMPARE(state->apps()[0].category, FeedCategory::famous);
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(stored()[0].category, FeedCategory::famous);
    }

    // Restore reports what it added: nothing while the whole catalogue is present, then the number
    // of missing entries it re-added.
    void restoreFamousDefaultsBanners() {
        const std::vector<TrackedApp>& catalogue = CastwardenKit::FamousFeedsCatalog::defaultFamousApps();
        auto state = stateWith(catalogue);
        StateSeeding::setSelectedAppID(*state,
                                       std::nullopt); // deletions below then start no load of the real feeds
        state->restoreFamousDefaults();
        QCOMPARE(banner(*state), QStringLiteral("All famous feeds are already present."));
        QCOMPARE(state->apps().size(), catalogue.size());

        state->deleteApp(catalogue[0]);
        state->restoreFamousDefaults();
        QCOMPARE(banner(*state), QStringLiteral("Restored 1 famous feeds."));

        state->deleteApp(catalogue[2]);
        state->deleteApp(catalogue[5]);
        const int savesBefore = state->library().storeSaveCount();
        // The two missing entries come back in one save and are appended at the end in catalogue
        // order, 2 then 5, not at their old positions.
        state->restoreFamousDefaults();
        QCOMPARE(banner(*state), QStringLiteral("Restored 2 famous feeds."));
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        const std::size_t count = state->apps().size();
        QCOMPARE(count, catalogue.size());
        QCOMPARE(state->apps()[count - 2].id, catalogue[2].id);
        QCOMPARE(state->apps()[count - 1].id, catalogue[5].id);
        QCOMPARE(stored().size(), catalogue.size());
    }

    void restoreSkipsCatalogueEntryWhoseURLWasEdited() {
        // Entry 3 keeps its catalogue id but points at another URL.
        std::vector<TrackedApp> library = CastwardenKit::FamousFeedsCatalog::defaultFamousApps();
        library[3].feedURL = "https://mirror.example.com/edited.xml";
        auto state = stateWith(library);
        // It still counts as present: no second copy with the catalogue URL is added, and the edit
        // survives.
        state->restoreFamousDefaults();
        QCOMPARE(banner(*state), QStringLiteral("All famous feeds are already present."));
        QCOMPARE(state->apps().size(), library.size());
        QCOMPARE(state->apps()[3].feedURL, std::string("https://mirror.example.com/edited.xml"));
    }

    // --- Live link checks ------------------------------------------------------------------------

    void linkCheckDoesNothingWithoutALoadedRelease() {
        // Neither an idle feed nor a failed one has a release to check, so the call must start
        // nothing: no signal, no banner and no stored result.
        const TrackedApp failing = makeApp("Failing", m_server->url("/absent.xml"));
        auto state = stateWith({failing});
        // Counts verificationsChanged emissions; zero proves that no check even began.
        QSignalSpy flag(&state->library(), &Castwarden::LibrarySession::verificationsChanged);
        state->verifyCurrentReleaseLinks(); // idle
        state->selectApp(failing);
        QVERIFY(!waitLoaded(*state, failing.id));
        state->verifyCurrentReleaseLinks(); // failed
        QCOMPARE(flag.count(), 0);
        QVERIFY(!state->library().isVerifyingLinks());
        QVERIFY(!state->window().statusBanner());
        QVERIFY(state->library().linkVerifications().empty());
    }

    // Rows: archive.zip serves 5000 bytes, so a declared 5001 is a mismatch and 5000 is a plain
    // HTTP 200. ranged.zip refuses HEAD and answers GET with 206. gone.zip and a release with no
    // enclosure both end as unreachable.
    void linkCheckBanners_data() {
        QTest::addColumn<QString>("enclosurePath");
        QTest::addColumn<int>("declaredLength");
        QTest::addColumn<QString>("expected");
        QTest::newRow("served size differs")
            << QStringLiteral("/archive.zip") << 5001
            << QStringLiteral("\u26A0\uFE0F Enclosure Content-Length mismatch detected!");
        QTest::newRow("reachable, sizes agree") << QStringLiteral("/archive.zip") << 5000
                                                << QStringLiteral("Live link check complete: HTTP 200.");
        QTest::newRow("HEAD refused, ranged GET 206")
            << QStringLiteral("/ranged.zip") << 5000 << QStringLiteral("Live link check complete: HTTP 206.");
        QTest::newRow("enclosure missing on the server")
            << QStringLiteral("/gone.zip") << 5000
            << QStringLiteral("Live link check found unreachable URL.");
        QTest::newRow("release without enclosure")
            << QString() << 0 << QStringLiteral("Live link check found unreachable URL.");
    }
    void linkCheckBanners() {
        QFETCH(QString, enclosurePath);
        QFETCH(int, declaredLength);
        QFETCH(QString, expected);
        m_server->serve("/archive.zip", std::string(5000, 'x'), "application/zip");
        // HEAD is refused with 405, so a 206 result shows the check went on with a GET. The
        // Content-Range total of 5000 matches the declared length.
        m_server->route("HEAD", "/ranged.zip",
                        [](const httplib::Request&, httplib::Response& response) { response.status = 405; });
        m_server->route("GET", "/ranged.zip", [](const httplib::Request&, httplib::Response& response) {
            response.status = 206;
            response.set_header("Content-Range", "bytes 0-0/5000");
            response.set_content("x", "application/zip");
        });
        // An empty path builds a release with no enclosure element.
        const std::string enclosure =
            enclosurePath.isEmpty() ? std::string() : m_server->url(enclosurePath.toStdString());
        const TrackedApp app =
            makeApp("Linked", serveFeed("/linked.xml", {{"5", enclosure, declaredLength, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));

        // A check with nothing to ask of the network may end before the call returns; it still runs.
        bool sawRunning = false;
        // Records whether any emission saw the check running. The library is the context object,
        // so the connection ends with it.
        QObject::connect(&state->library(), &Castwarden::LibrarySession::verificationsChanged, &state->library(),
                         [&] { sawRunning = sawRunning || state->library().isVerifyingLinks(); });
        state->verifyCurrentReleaseLinks();
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingLinks(), loadWaitMs);
        // The running state must have been published even when the check finished at once.
        QVERIFY(sawRunning);
        QCOMPARE(banner(*state), expected);
        // The finished result is kept for the release that is current.
        QVERIFY(state->currentLinkVerification());
    }

    void linkReportStaysWithTheReleaseItChecked() {
        // The HEAD answer is held back 300 ms, so the check is still running when the test
        // navigates away.
        m_server->route("HEAD", "/slow.zip", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            response.set_header("Content-Length", "10");
        });
        const TrackedApp app =
            makeApp("Two", serveFeed("/two.xml", {{"2", m_server->url("/slow.zip"), 10, {}, {}},
                                                  {"1", m_server->url("/slow.zip"), 10, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        const QString firstKey = *state->currentReleaseKey();
        // The key is the app's UUID string, a bar, then the release id.
        QCOMPARE(firstKey, QString::fromStdString(app.id.uuidString()) + QLatin1Char('|') +
                               QString::fromStdString(state->currentRelease()->id));

        state->verifyCurrentReleaseLinks();
        // Moves to release 1 while the check of release 2 is still in flight.
        state->goOlder();
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingLinks(), loadWaitMs);
        QCOMPARE(banner(*state), QStringLiteral("Live link check complete: HTTP 200."));
        // The result is filed under the release that was checked. The older release now current
        // has none, the only entry is under firstKey, and going newer shows it again.
        QVERIFY(!state->currentLinkVerification());
        QCOMPARE(state->library().linkVerifications().size(), std::size_t(1));
        QVERIFY(state->library().linkVerifications().contains(firstKey));
        state->goNewer();
        QVERIFY(state->currentLinkVerification());
    }

    // --- EdDSA checks ----------------------------------------------------------------------------

    void eddsaNothingToCheck_data() {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<bool>("appHasKey");
        QTest::addColumn<QString>("keyOverride");
        // Rows: no stored key and no override; an override of only whitespace, which counts as no
        // key; and a key given for an unsigned release.
        QTest::newRow("no key, no override") << true << false << QString();
        QTest::newRow("no key, blank override") << true << false << QStringLiteral(" \n\t ");
        QTest::newRow("unsigned release, key given") << false << true << QStringLiteral("AAAA");
    }
    void eddsaNothingToCheck() {
        QFETCH(bool, isSigned);
        QFETCH(bool, appHasKey);
        QFETCH(QString, keyOverride);
        // The archive is never served, because these cases must end before any download.
        const Signer signer;
        TrackedApp app = makeApp(
            "Unsigned",
            serveFeed("/eddsa.xml",
                      {{"1",
                        m_server->url("/a.zip"),
                        3,
                        isSigned ? std::optional<std::string>(signer.signatureBase64("abc")) : std::nullopt,
                        {}}}));
        if (appHasKey)
            app.publicEDKey = signer.publicKeyBase64();
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        const int savesBefore = state->library().storeSaveCount();

        // A null QString means no override. Any non-null text, even whitespace only, is passed as
        // one.
        state->verifyCurrentReleaseEdDSA(keyOverride.isNull() ? std::nullopt
                                                              : std::optional<QString>(keyOverride));
        // The banner is set synchronously, with nothing verifying, nothing saved and the key
        // unchanged.
        QCOMPARE(banner(*state),
                 QStringLiteral("Provide a SUPublicEDKey to verify EdDSA cryptographically."));
        QVERIFY(!state->library().isVerifyingEdDSA());
        QCOMPARE(state->library().storeSaveCount(), savesBefore);
        QCOMPARE(state->selectedApp()->publicEDKey, app.publicEDKey);
        // A short wait lets any background check that had started report; none did.
        QTest::qWait(100);
        QVERIFY(state->library().eddsaResults().empty());
    }

    void eddsaOverrideIsKeptOnlyAfterItVerified() {
        const Signer signer;
        const Signer stranger;
        // At 100000 bytes, the archive gives downloadedBytes a distinctive size to compare later.
        const std::string archive(100000, 'z');
        m_server->serve("/signed.zip", archive, "application/zip");
        TrackedApp app = makeApp("Signed", serveFeed("/signed.xml", {{"3",
                                                                      m_server->url("/signed.zip"),
                                                                      static_cast<long long>(archive.size()),
                                                                      signer.signatureBase64(archive),
                                                                      {}}}));
        app.publicEDKey = "  " + signer.publicKeyBase64(); // the stored key, untrimmed
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        int saves = state->library().storeSaveCount();

        // A wrong pasted key fails and leaves the stored key alone.
        state->verifyCurrentReleaseEdDSA(QString::fromStdString(stranger.publicKeyBase64()));
        // The check is still running when the call returns, since it downloads the archive first.
        QVERIFY(state->library().isVerifyingEdDSA());
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingEdDSA(), loadWaitMs);
        QCOMPARE(banner(*state), QStringLiteral("\u274C EdDSA signature verification FAILED."));
        QVERIFY(!state->currentEdDSAResult()->verified);
        QCOMPARE(state->selectedApp()->publicEDKey, app.publicEDKey);
        QCOMPARE(state->library().storeSaveCount(), saves);

        // The stored key is used when no override is given; nothing is saved.
        state->verifyCurrentReleaseEdDSA();
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingEdDSA(), loadWaitMs);
        QCOMPARE(banner(*state), QStringLiteral("\u2705 EdDSA signature cryptographically verified!"));
        // The whole archive was downloaded: 100000 bytes.
        QCOMPARE(state->currentEdDSAResult()->downloadedBytes, static_cast<std::int64_t>(archive.size()));
        QCOMPARE(state->library().storeSaveCount(), saves);

        // A right pasted key with spaces is kept as given once it verified, and saved then.
        const QString pasted =
            QStringLiteral(" ") + QString::fromStdString(signer.publicKeyBase64()) + QStringLiteral(" \n");
        state->verifyCurrentReleaseEdDSA(pasted);
        // While the check runs, the stored key and the save count are unchanged; the override is
        // written only after it verified.
        QCOMPARE(state->selectedApp()->publicEDKey, app.publicEDKey);
        QCOMPARE(state->library().storeSaveCount(), saves);
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingEdDSA(), loadWaitMs);
        QVERIFY(state->currentEdDSAResult()->verified);
        // Kept exactly as pasted, with the spaces and newline included.
        QCOMPARE(state->selectedApp()->publicEDKey, std::optional<std::string>(pasted.toStdString()));
        QCOMPARE(state->library().storeSaveCount(), saves + 1);
        QCOMPARE(stored()[0].publicEDKey, std::optional<std::string>(pasted.toStdString()));
    }

    // The archive URL is not served, so the download fails, and the failure is still stored as a
    // result.
    void eddsaDownloadFailureIsStoredAsResult() {
        const Signer signer;
        TrackedApp app = makeApp(
            "Gone", serveFeed("/gone.xml",
                              {{"4", m_server->url("/nowhere.zip"), 10, signer.signatureBase64("x"), {}}}));
        app.publicEDKey = signer.publicKeyBase64();
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        state->verifyCurrentReleaseEdDSA();
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingEdDSA(), loadWaitMs);
        QCOMPARE(banner(*state), QStringLiteral("Could not download archive for EdDSA verification."));
        const auto result = state->currentEdDSAResult();
        QVERIFY(result);
        QVERIFY(!result->verified);
        // Zero bytes, with a detail that starts "Download failed: ".
        QCOMPARE(result->downloadedBytes, std::int64_t(0));
        QVERIFY2(result->detail.starts_with("Download failed: "), result->detail.c_str());
    }

    // A reload that serves the same release with another archive must not keep showing old results.
    void cachedResultsDropWhenAReloadChangesTheRelease_data() {
        QTest::addColumn<bool>("changeArchive");
        QTest::newRow("same release again: results stay") << false;
        QTest::newRow("new archive under the same release: results dropped") << true;
    }
    // Both the link check and the EdDSA check run on build 8, so a cached result of each exists
    // before the reload.
    void cachedResultsDropWhenAReloadChangesTheRelease() {
        QFETCH(bool, changeArchive);
        const Signer signer;
        const std::string archive = "first archive";
        const std::string rebuilt = "rebuilt archive!";
        m_server->serve("/v1.zip", archive, "application/zip");
        m_server->serve("/v1b.zip", rebuilt, "application/zip");
        TrackedApp app =
            makeApp("Reloaded", serveFeed("/reload.xml", {{"8",
                                                           m_server->url("/v1.zip"),
                                                           static_cast<long long>(archive.size()),
                                                           signer.signatureBase64(archive),
                                                           {}}}));
        app.publicEDKey = signer.publicKeyBase64();
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        state->verifyCurrentReleaseLinks();
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingLinks(), loadWaitMs);
        state->verifyCurrentReleaseEdDSA();
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingEdDSA(), loadWaitMs);
        QVERIFY(state->currentEdDSAResult()->verified);
        // The release key is taken now to prove that the reload keeps it.
        const QString key = *state->currentReleaseKey();

        // Same build 8 with a different archive URL, length and signature, served on the same path
        // so the reload receives it.
        if (changeArchive)
            serveFeed("/reload.xml", {{"8",
                                       m_server->url("/v1b.zip"),
                                       static_cast<long long>(rebuilt.size()),
                                       signer.signatureBase64(rebuilt),
                                       {}}});
        state->refreshSelected();
        QVERIFY(waitLoaded(*state, app.id));
        // The key is the same after the reload, so whether results are dropped depends on the
        // release's contents, not on its key.
        QCOMPARE(*state->currentReleaseKey(), key);
        QCOMPARE(bool(state->currentLinkVerification()), !changeArchive);
        QCOMPARE(bool(state->currentEdDSAResult()), !changeArchive);
    }

    void checkOutlivedByAChangingReloadIsNotCached() {
        // The 400 ms HEAD delay keeps the check running while a reload lands that changes the
        // release's enclosure.
        m_server->route("HEAD", "/slow-old.zip", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            response.set_header("Content-Length", "10");
        });
        const TrackedApp app =
            makeApp("Racing", serveFeed("/race.xml", {{"8", m_server->url("/slow-old.zip"), 10, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));

        state->verifyCurrentReleaseLinks();
        serveFeed("/race.xml", {{"8", m_server->url("/new.zip"), 20, {}, {}}});
        state->refreshSelected();
        QVERIFY(waitLoaded(*state, app.id));
        QVERIFY(state->library().isVerifyingLinks()); // the reload landed first
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingLinks(), loadWaitMs);
        // The late result is not stored for the changed release.
        QVERIFY(!state->currentLinkVerification());
    }

    // --- Reports to the clipboard ----------------------------------------------------------------

    void copyCurrentNeedsALoadedFeed() {
        // Neither an idle feed nor a failed one can be copied: both commands show the same banner,
        // and the clipboard keeps "untouched".
        const TrackedApp failing = makeApp("Failing", m_server->url("/absent.xml"));
        auto state = stateWith({failing});
        trigger(*state, Command::copyJSON); // idle
        QCOMPARE(banner(*state), QStringLiteral("Load a feed first to copy a diagnostic report."));
        state->selectApp(failing);
        QVERIFY(!waitLoaded(*state, failing.id));
        // The banner is cleared so that the second check proves copyBrief set it again.
        StateSeeding::setStatusBanner(*state, std::nullopt);
        trigger(*state, Command::copyBrief); // failed
        QCOMPARE(banner(*state), QStringLiteral("Load a feed first to copy a diagnostic report."));
        QCOMPARE(Castwarden::Clipboard::plainText(), QStringLiteral("untouched"));
    }

    void copyCurrentCopiesTheNavigatedReleaseWithItsLinkReport() {
        // 50 bytes, matching the declared length.
        m_server->serve("/archive.zip", std::string(50, 'x'), "application/zip");
        const TrackedApp app =
            makeApp("Copied", serveFeed("/copy.xml", {{"2", m_server->url("/archive.zip"), 50, {}, {}},
                                                      {"1", m_server->url("/archive.zip"), 50, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));

        // Build "2" is the release shown first, and no link check has run, so the JSON has no
        // linkVerification key.
        trigger(*state, Command::copyJSON);
        QCOMPARE(banner(*state), QStringLiteral("Copied structured JSON audit for AI agent."));
        QJsonObject json = QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("appName")).toString(), QStringLiteral("Copied"));
        QCOMPARE(json.value(QStringLiteral("selectedRelease"))
                     .toObject()
                     .value(QStringLiteral("buildVersion"))
                     .toString(),
                 QStringLiteral("2"));
        QVERIFY(!json.contains(QStringLiteral("linkVerification")));

        // Going to release 1 and checking it means the next report carries that release's check.
        state->goOlder();
        state->verifyCurrentReleaseLinks();
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingLinks(), loadWaitMs);
        trigger(*state, Command::copyJSON);
        json = QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("selectedRelease"))
                     .toObject()
                     .value(QStringLiteral("buildVersion"))
                     .toString(),
                 QStringLiteral("1"));
        QVERIFY(json.contains(QStringLiteral("linkVerification")));

        // The Markdown brief has a "Live Check" section for release 1, and none after going back
        // to release 2, which was never checked.
        trigger(*state, Command::copyBrief);
        QCOMPARE(banner(*state), QStringLiteral("Copied Markdown diagnostic brief for AI agent."));
        QVERIFY(Castwarden::Clipboard::plainText().contains(QStringLiteral("Live Check")));
        state->goNewer();
        trigger(*state, Command::copyBrief);
        QVERIFY(!Castwarden::Clipboard::plainText().contains(QStringLiteral("Live Check")));
    }

    void copyAllTakesLoadedVisibleAppsInListOrder() {
        // Able has two releases. Baker's feed is not served and fails, Dog is hidden by the search
        // below, and Easy is famous and hidden by the my-apps filter.
        const TrackedApp first =
            makeApp("Able", serveFeed("/able.xml", {{"3", "", {}, {}, {}}, {"2", "", {}, {}, {}}}));
        const TrackedApp broken = makeApp("Baker", m_server->url("/baker-missing.xml"));
        const TrackedApp third = makeApp("Charlie", serveFeed("/charlie.xml", {{"7", "", {}, {}, {}}}));
        const TrackedApp hidden = makeApp("Dog", serveFeed("/dog.xml", {{"9", "", {}, {}, {}}}));
        const TrackedApp famous =
            makeApp("Easy", serveFeed("/easy.xml", {{"1", "", {}, {}, {}}}), FeedCategory::famous);
        auto state = stateWith({first, broken, third, hidden, famous});

        // Before any feed has loaded, nothing can be exported.
        trigger(*state, Command::copyAllReports);
        QCOMPARE(banner(*state), QStringLiteral("Click Refresh All first to load feeds before exporting."));
        QCOMPARE(Castwarden::Clipboard::plainText(), QStringLiteral("untouched"));

        // refreshAllVisible starts the loads; the wait then polls Easy only, the last app in the
        // list.
        state->refreshAllVisible();
        QTRY_VERIFY_WITH_TIMEOUT(!state->feedLoadState(famous.id).isLoading(), loadWaitMs);
        state->selectApp(first);
        state->selectRelease(1);                   // the all-apps copy ignores it
        state->setSearchText(QStringLiteral("a")); // hides Dog
        state->window().setCategoryFilter(CategoryFilter::myApps);

        trigger(*state, Command::copyAllReports);
        // Only Able and Charlie remain: Baker failed, Dog is hidden and Easy is filtered out.
        // Able's report shows its first release, build 3.
        QCOMPARE(banner(*state), QStringLiteral("Copied 2 app audit reports as JSON for AI."));
        const QJsonArray reports =
            QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).array();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[0].toObject().value(QStringLiteral("appName")).toString(), QStringLiteral("Able"));
        QCOMPARE(reports[0]
                     .toObject()
                     .value(QStringLiteral("selectedRelease"))
                     .toObject()
                     .value(QStringLiteral("buildVersion"))
                     .toString(),
                 QStringLiteral("3"));
        QCOMPARE(reports[1].toObject().value(QStringLiteral("appName")).toString(),
                 QStringLiteral("Charlie"));
        // No check was run, so no report carries linkVerification.
        for (const QJsonValue& report : reports)
            QVERIFY(!report.toObject().contains(QStringLiteral("linkVerification")));

        state->setSearchText(QString());
        // With the famous filter and no search, only Easy is exported.
        state->window().setCategoryFilter(CategoryFilter::famous);
        trigger(*state, Command::copyAllReports);
        QCOMPARE(banner(*state), QStringLiteral("Copied 1 app audit reports as JSON for AI."));
        QCOMPARE(QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).array().size(), 1);
    }

    // --- What editing, loading and saving must never do ------------------------------------------

    void editingTheFeedURLStopsWatchingTheOldDraft() {
        // Pointing a watched draft at a web URL must stop the watch and clear the watcher's path,
        // load the new URL, and ignore later saves of the old file.
        const QString draftPath = m_dir.filePath(QStringLiteral("Edited/appcast.xml"));
        writeFile(draftPath, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        state->openLocalAppcastFile(QUrl::fromLocalFile(draftPath));
        TrackedApp draft = *state->selectedApp();
        QVERIFY(waitLoaded(*state, draft.id));
        QVERIFY(state->isWatchingLocalFile());

        draft.feedURL = serveFeed("/moved.xml", {{"5", "", {}, {}, {}}});
        state->addOrUpdateApp(draft);
        QVERIFY(!state->isWatchingLocalFile());
        QVERIFY(!state->localFileWatcher().filePath());
        QVERIFY(waitLoaded(*state, draft.id));
        // Cleared so that any later "Reloaded" banner could only come from the old file's watcher.
        StateSeeding::setStatusBanner(*state, std::nullopt);

        // Saving the old draft reloads nothing and claims nothing.
        writeFile(draftPath, appcast({{"2", "", {}, {}, {}}}));
        QTest::qWait(500);
        QVERIFY2(!banner(*state).startsWith(QStringLiteral("Reloaded")), qPrintable(banner(*state)));
        // A single request shows that saving the old file started no second load of the new URL.
        QCOMPARE(m_server->requestCount("GET", "/moved.xml"), std::size_t(1));
        // version holds sparkle:version "5", not the short version "5.0".
        QCOMPARE(state->currentRelease()->version, std::optional<std::string>("5"));
    }

    void openingADraftLoadsItOnce() {
        // Opening a draft must start exactly one load of it.
        const QString path = m_dir.filePath(QStringLiteral("Once/appcast.xml"));
        writeFile(path, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        int loadsStarted = 0;
        // On each feedStatesChanged emission, counts the listed apps that are loading. A second
        // start, or a repeated loading notice, would push the count past 1.
        QObject::connect(&state->library(), &Castwarden::LibrarySession::feedStatesChanged, &state->library(),
                         [&](const std::vector<UUID>& appIDs) {
                             for (const UUID& id : appIDs)
                                 loadsStarted += state->feedLoadState(id).isLoading() ? 1 : 0;
                         });
        state->openLocalAppcastFile(QUrl::fromLocalFile(path));
        QVERIFY(waitLoaded(*state, *state->selectedAppID()));
        // The wait lets a late second load still be counted.
        QTest::qWait(100);
        QCOMPARE(loadsStarted, 1);
    }

    void overlappingLinkChecksEachEndTheirOwn() {
        // The counter is atomic because the route runs on the server's thread while the test reads
        // it.
        std::atomic<int> served{0};
        // The first check's archive answers slowly, the second's at once.
        m_server->route("HEAD", "/overlap.zip", [&](const httplib::Request&, httplib::Response& response) {
            // Only the first request waits, for 800 ms.
            if (served++ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
            response.set_header("Content-Length", "10");
        });
        const TrackedApp app =
            makeApp("Overlap", serveFeed("/overlap.xml", {{"1", m_server->url("/overlap.zip"), 10, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        QAction* command = Castwarden::CommandTable::of(*state).action(Command::verifyLinks);

        state->verifyCurrentReleaseLinks();
        QTRY_VERIFY(!command->isEnabled()); // one check at a time from the menu
        // A direct call still starts a second check while the menu action is disabled.
        state->verifyCurrentReleaseLinks();
        QTRY_COMPARE(served.load(), 2);
        QTest::qWait(300); // the quick one is done by now
        // The quick second check is done, yet the slow first one still runs, so isVerifyingLinks
        // stays true until every check has ended.
        QVERIFY(state->library().isVerifyingLinks());
        QTRY_VERIFY_WITH_TIMEOUT(!state->library().isVerifyingLinks(), loadWaitMs);
        // The menu action comes back only once both checks have ended.
        QTRY_VERIFY(command->isEnabled());
    }

    void aFailedSaveStaysOnScreenUntilTheNextOneWorks() {
        auto state = stateWith({makeApp("Kept", unserved("k.xml"))});
        // The store's folder becomes a plain file: nothing can be written there.
        const QString folder = QFileInfo(storePath()).absolutePath();
        // Replacing the folder with a plain file at its path makes every save fail.
        QVERIFY(QDir(folder).removeRecursively());
        writeFile(folder, "not a folder");

        state->addOrUpdateApp(makeApp("Added", unserved("a.xml")));
        QCOMPARE(state->apps().size(), std::size_t(2)); // the edit stays in memory
        // saveError holds the reason, and exactly one alert names both the store path and that
        // reason.
        QVERIFY(state->library().saveError());
        QCOMPARE(state->window().alerts().size(), std::size_t(1));
        const QString alert = state->window().alerts().front().text;
        QVERIFY2(alert.contains(storePath()), qPrintable(alert));
        QVERIFY2(alert.contains(*state->library().saveError()), qPrintable(alert));
        QTest::qWait(3700);
        QCOMPARE(state->window().alerts().size(), std::size_t(1)); // no time-out

        // The folder is restored; the move that follows is only there to trigger a save.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        state->moveApp(state->apps().front(), FeedCategory::famous);
        // A successful save clears both the error and the alert, and writes both edits to the
        // file.
        QVERIFY(!state->library().saveError());
        QVERIFY(state->window().alerts().empty());
        QCOMPARE(stored().size(), std::size_t(2)); // both edits reached the file
    }

    // --- Local drafts ----------------------------------------------------------------------------

    void openDraftAddsSelectsLoadsAndWatches_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expectedName");
        // Rows: "MyApp" becomes "Myapp (Draft)", with the first letter kept upper-case and the
        // rest lowered; a Downloads folder gives the generic "App Feed (Draft)".
        QTest::newRow("folder names the app") << QStringLiteral("MyApp") << QStringLiteral("Myapp (Draft)");
        QTest::newRow("Downloads folder")
            << QStringLiteral("Downloads") << QStringLiteral("App Feed (Draft)");
    }
    void openDraftAddsSelectsLoadsAndWatches() {
        QFETCH(QString, folder);
        QFETCH(QString, expectedName);
        const QString path = m_dir.filePath(folder + QStringLiteral("/appcast.xml"));
        writeFile(path, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        // Dashboard mode is set first, so the switch to preview is visible.
        state->window().setWorkspaceMode(WorkspaceMode::dashboard);

        state->openLocalAppcastFile(QUrl::fromLocalFile(path));
        QCOMPARE(state->apps().size(), std::size_t(2));
        const std::optional<TrackedApp> draft = state->selectedApp();
        QVERIFY(draft);
        QCOMPARE(QString::fromStdString(draft->name), expectedName);
        QCOMPARE(draft->company, std::string("Local Draft"));
        QCOMPARE(draft->notes, std::string("Watching appcast.xml for live hot-reload on save."));
        QCOMPARE(draft->category, FeedCategory::myApps);
        // feedURL holds the file-URL text of the path.
        QCOMPARE(draft->feedURL, CastwardenKit::URL::fileURL(path.toStdString()).absoluteString);
        QCOMPARE(state->window().workspaceMode(), WorkspaceMode::preview);
        QCOMPARE(banner(*state), QStringLiteral("Opened local draft appcast.xml (auto-reloads on save)."));
        QVERIFY(state->isWatchingLocalFile());
        QVERIFY(state->localFileWatcher().isArmed());
        QVERIFY(waitLoaded(*state, draft->id));
        // The draft is saved to the store like any other entry.
        QCOMPARE(stored().size(), std::size_t(2));
    }

    void openSameDraftTwiceIsOneEntry() {
        const QString path = m_dir.filePath(QStringLiteral("My Drafts/appcast.xml"));
        writeFile(path, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        state->openLocalAppcastFile(QUrl::fromLocalFile(path));
        const UUID draftID = *state->selectedAppID();
        QVERIFY(waitLoaded(*state, draftID));

        // The same file written another way, as a drop might deliver it.
        state->selectApp(state->apps().back());
        StateSeeding::setStatusBanner(*state, std::nullopt);
        // The ".." and "." segments resolve to the same file, so the draft must be found again
        // rather than added a second time.
        const QString otherSpelling = m_dir.filePath(QStringLiteral("My Drafts/../My Drafts/./appcast.xml"));
        state->openLocalAppcastFile(QUrl::fromLocalFile(otherSpelling));
        QCOMPARE(state->apps().size(), std::size_t(2));
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(draftID));
        // Reopening gives the same banner as the first opening, the watcher armed again and the
        // feed loaded.
        QCOMPARE(banner(*state), QStringLiteral("Opened local draft appcast.xml (auto-reloads on save)."));
        QVERIFY(state->localFileWatcher().isArmed());
        QVERIFY(waitLoaded(*state, draftID));
    }
};

// QTEST_MAIN builds the application object and runs every slot, with init and cleanup around each
// test.
QTEST_MAIN(AppStateActionsTest)
#include "AppStateActionsTest.moc"
