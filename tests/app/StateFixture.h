// What the state tests share: apps, appcasts served by a local server, signatures and a store file.
#pragma once

#include "Castwarden/AppState.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Base64.h"
#include "CastwardenKit/support/URL.h"
#include "support/AuditSamples.h"
#include "support/EventLoopTurn.h"
#include "support/Gate.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace CastwardenTest {

using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;

inline TrackedApp makeApp(std::string name, FeedCategory category = FeedCategory::myApps,
                          std::string feedURL = {}, std::string company = {},
                          std::optional<std::string> bundleIdentifier = std::nullopt) {
    TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = std::move(name);
    app.category = category;
    app.feedURL =
        feedURL.empty() ? "https://example.com/" + app.id.uuidString() + ".xml" : std::move(feedURL);
    app.company = std::move(company);
    app.bundleIdentifier = std::move(bundleIdentifier);
    return app;
}

// An app at `feedURL` whose company is named for it.
inline TrackedApp makeApp(const std::string& name, const std::string& feedURL,
                          FeedCategory category = FeedCategory::myApps) {
    TrackedApp app = makeApp(name, category, feedURL, name + " Inc.");
    return app;
}

// A small appcast whose channel title names the response and whose items have builds 1..count (newest first).
inline std::string appcastXML(const std::string& title, int count) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel><title>" +
        title + "</title>";
    for (int build = count; build >= 1; --build) {
        const std::string version = std::to_string(build);
        xml += "<item><title>Version " + version + "</title><sparkle:version>" + version +
               "</sparkle:version><sparkle:shortVersionString>1." + version +
               "</sparkle:shortVersionString><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>"
               "<enclosure url=\"https://example.com/app-" +
               version + ".zip\" length=\"1000\" type=\"application/octet-stream\"/></item>";
    }
    return xml + "</channel></rss>";
}

struct Item {
    std::string build;
    std::string enclosureURL;
    std::optional<long long> length;
    std::optional<std::string> edSignature;
    std::optional<std::string> notesLink;
};

inline std::string appcast(const std::vector<Item>& items) {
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

inline CastwardenKit::SparkleFeed feedWithItems(int count) {
    CastwardenKit::SparkleFeed feed;
    feed.channelTitle = "Built";
    for (int index = 0; index < count; ++index) {
        CastwardenKit::SparkleRelease release = healthyRelease(std::to_string(100 - index));
        release.id = "release-" + std::to_string(index);
        feed.items.push_back(release);
    }
    return feed;
}

// An Ed25519 key pair made for the test, signing the way Sparkle 2 does (over the SHA-512 digest).
class Signer {
public:
    Signer() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~Signer() { EVP_PKEY_free(m_key); }
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    std::string publicKeyBase64() const {
        std::vector<std::uint8_t> raw(32);
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(m_key, raw.data(), &length);
        return CastwardenKit::Base64::encode(raw);
    }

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

inline void writeFile(const QString& path, const std::string& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.data(), static_cast<qint64>(content.size())),
             static_cast<qint64>(content.size()));
}

inline QString channelTitle(const Castwarden::FeedLoadState& state) {
    return state.isLoaded() ? QString::fromStdString(state.feed()->channelTitle) : QString();
}

inline std::vector<std::string> names(const std::vector<TrackedApp>& apps) {
    std::vector<std::string> result;
    for (const TrackedApp& app : apps)
        result.push_back(app.name);
    return result;
}

// The same for a list the selection hands out.
inline std::vector<std::string> names(const std::vector<const TrackedApp*>& apps) {
    std::vector<std::string> result;
    for (const TrackedApp* app : apps)
        result.push_back(app->name);
    return result;
}

inline QString banner(const Castwarden::AppState& state) {
    return state.window().statusBanner().value_or(QString());
}

// Serves `xml` at `path`, answering once `gate` opens.
inline void serveWhenOpen(TestHTTPServer& server, const std::string& path, std::string xml, const Gate& gate,
                          int status = 200) {
    server.route("GET", path,
                 [xml = std::move(xml), waiter = gate.waiter(), status](const httplib::Request&,
                                                                        httplib::Response& res) {
                     waiter.wait();
                     res.status = status;
                     res.set_content(xml, "application/xml");
                 });
}

// Runs the loop until the state's pool has no work left and what that work posted has been handled:
// nothing started so far is still on its way.
inline bool workSettled(Castwarden::AppState& state) {
    QThreadPool& pool = state.library().workPool();
    for (int round = 0; round < 10; ++round) {
        if (!waitFor([&] { return pool.activeThreadCount() == 0; }) || !passPostedEvents())
            return false;
        if (pool.activeThreadCount() == 0)
            return true;
    }
    return false;
}

// Runs the loop until a banner shown now has timed out: what has not timed out by then never does.
inline bool pastBannerLifetime(Castwarden::WindowState& window) {
    const QString marker = QStringLiteral("\u2063 lifetime marker");
    window.showTemporaryBanner(marker);
    return waitFor([&] { return window.statusBanner() != marker; });
}

// A temporary folder for store files and a local server for feeds, fresh for each test function.
class StateFixture {
protected:
    // Call from the test's init().
    void startFixture() {
        QVERIFY(m_dir.isValid());
        m_storePath = m_dir.filePath(QStringLiteral("feeds-%1.json").arg(++m_storeCounter));
        m_server = std::make_unique<TestHTTPServer>();
    }
    // Call from the test's cleanup().
    void stopFixture() { m_server.reset(); }

    QByteArray readStore() const {
        QFile file(m_storePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString storePath() const { return m_dir.filePath(QStringLiteral("store/feeds.json")); }
    CastwardenKit::URL storeURL() const { return CastwardenKit::URL::fileURL(storePath().toStdString()); }

    // A store-backed state over `apps`, written to the temporary store first.
    std::unique_ptr<Castwarden::AppState> stateWith(const std::vector<TrackedApp>& apps) {
        QFile::remove(storePath());
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        CastwardenKit::FeedStore::save(apps, storeURL());
        return std::make_unique<Castwarden::AppState>(storePath());
    }

    // What the store file holds now.
    std::vector<TrackedApp> stored() const { return CastwardenKit::FeedStore::load(storeURL()); }
    QByteArray storedText() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A URL on the local server that answers 404, so no test ever reaches the outside network.
    std::string unserved(const std::string& name) const { return m_server->url("/unserved/" + name); }

    std::string serveFeed(const std::string& path, const std::vector<Item>& items) {
        m_server->serve(path, appcast(items));
        return m_server->url(path);
    }

    // Whether the app's load ends loaded (rather than failed) within the limit.
    static bool waitLoaded(Castwarden::AppState& state, const CastwardenKit::UUID& id) {
        return waitFor([&] {
                   return state.feedLoadState(id).isLoaded() || state.feedLoadState(id).isFailed();
               }) &&
               state.feedLoadState(id).isLoaded();
    }

    QTemporaryDir m_dir;
    QString m_storePath;
    int m_storeCounter = 0;
    std::unique_ptr<TestHTTPServer> m_server;
};

} // namespace CastwardenTest
