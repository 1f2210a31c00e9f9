// The navigation bridge between castwarden:// links and the window's model.
#include "Castwarden/automation/IntentNavigationBridge.h"

#include "Castwarden/AppState.h"
#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/support/Text.h"

#include <QByteArray>
#include <QList>

#include <string>
#include <utility>
#include <vector>

namespace Castwarden {

namespace {

struct QueryItem {
    QString name;
    std::optional<QString> value; // none for an item written without "="
};

// RFC 3986 query components in URL order, percent-decoded; "+" stays a plus sign.
std::vector<QueryItem> queryItems(const QUrl& url) {
    std::vector<QueryItem> items;
    if (!url.hasQuery())
        return items;
    // The query is split on '&' and '=' before decoding, so encoded separators stay data. For
    // example, "?name=A%26B&id" gives name "A&B" and an "id" item with no value.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& piece : query.split('&')) {
        // Only the first '=' splits an item, so "a=b=c" has the name "a" and the value "b=c".
        const qsizetype equals = piece.indexOf('=');
        QueryItem item;
        item.name = QUrl::fromPercentEncoding(equals < 0 ? piece : piece.left(equals));
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(piece.mid(equals + 1));
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// Created on first use; the function-local static makes that creation happen once even if two
// threads call it.
IntentNavigationBridge& IntentNavigationBridge::shared() {
    static IntentNavigationBridge bridge;
    return bridge;
}

// Null once the window's AppState has been destroyed, since a QPointer clears itself.
AppState* IntentNavigationBridge::appState() const {
    return m_appState.data();
}

void IntentNavigationBridge::setAppState(AppState* state) {
    m_appState = state;
}

void IntentNavigationBridge::handleURL(const QUrl& url) {
    if (url.scheme().isEmpty() || url.scheme().toLower() != QLatin1String("castwarden"))
        return;
    const QString host = url.host().toLower();

    if (host == QLatin1String("dashboard")) {
        if (m_appState)
            m_appState->window().setWorkspaceMode(WorkspaceMode::dashboard);
    } else if (host == QLatin1String("scan")) {
        if (m_appState)
            m_appState->window().presentSheet(PresentedSheet::of(SheetKind::scanner));
    } else if (host == QLatin1String("refresh")) {
        if (m_appState)
            m_appState->refreshAllVisible();
    } else if (host.isEmpty() || host == QLatin1String("open") || host == QLatin1String("preview")) {
        const std::vector<QueryItem> items = queryItems(url);
        // Only the first item of each kind counts, even when its value is empty or missing.
        std::optional<QString> name;
        for (const QueryItem& item : items) {
            // For example, "?name=&app=Mail" leaves an empty name, so only an id can select an
            // app.
            if (item.name == QLatin1String("app") || item.name == QLatin1String("name")) {
                name = item.value;
                break;
            }
        }
        std::optional<CastwardenKit::UUID> id;
        for (const QueryItem& item : items) {
            if (item.name == QLatin1String("id")) {
                if (item.value)
                    id = CastwardenKit::UUID::fromString(toStdString(*item.value));
                break;
            }
        }
        // Links always open in the preview workspace.
        openApp(id, name, WorkspaceMode::preview);
    }
}

void IntentNavigationBridge::openApp(const std::optional<CastwardenKit::UUID>& id,
                                     const std::optional<QString>& name, WorkspaceMode view) {
    if (!m_appState)
        return;
    AppState& state = *m_appState;
    // The view switches before matching and stays even when nothing is found.
    state.window().setWorkspaceMode(view);

    const std::vector<TrackedApp>& apps = state.apps();
    // A matching id wins outright; an id that matches no app falls through to the name passes.
    if (id) {
        for (const TrackedApp& app : apps) {
            if (app.id == *id) {
                // The app is copied so selectApp receives a value that does not refer into the
                // list it came from.
                const TrackedApp chosen = app;
                state.selectApp(chosen);
                return;
            }
        }
    }
    if (!name || name->isEmpty())
        return;

    const std::string wanted = CastwardenKit::Text::lowercased(toStdString(*name));
    std::vector<std::string> names;
    names.reserve(apps.size());
    for (const TrackedApp& app : apps)
        names.push_back(CastwardenKit::Text::lowercased(app.name));

    // Earlier passes win over position in the list. With apps "Mailbox" and "Mail", the name
    // "mail" picks "Mail" by equality. The name "ai" finds neither an exact nor a prefix match, so
    // the contains pass picks "Mailbox", the first in the list.
    const auto firstIndex = [&](auto matches) -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < names.size(); ++index)
            if (matches(names[index]))
                return index;
        return std::nullopt;
    };
    std::optional<std::size_t> found = firstIndex([&](const std::string& n) { return n == wanted; });
    if (!found)
        found = firstIndex([&](const std::string& n) { return n.starts_with(wanted); });
    if (!found)
        found = firstIndex([&](const std::string& n) { return n.find(wanted) != std::string::npos; });
    if (found) {
        const TrackedApp chosen = apps[*found];
        state.selectApp(chosen);
    }
}

} // namespace Castwarden
