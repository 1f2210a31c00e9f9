// What a screen reader reads: every text a widget of the window paints is the widget's accessible name or
// text, in the preview, the inspector's tabs, the dashboard and each sheet; every control it can reach is
// named; what it is told (focus, the banner, alerts) comes from where the user is; and a reader walking
// the tree while the window changes meets only live parts.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ui/ScrollArea.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"
#include "support/PrivateSessionBus.h"
#include "support/RecordingPaintDevice.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace Castwarden;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenTest::ownXServer;

namespace {

// The texts `widget` paints itself, its children left out.
QStringList paintedTexts(QWidget* widget) {
    CastwardenTest::RecordingPaintDevice device(widget->size());
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    // Symbols, drawn as glyphs of the icon font, are no text.
    return device.texts(UI::Symbols::fontFamily());
}

// A text of words or numbers: a dash standing for a missing value, alone, says nothing to read.
bool hasWords(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Compared as a reader hears them: case, spaces and line breaks aside.
QString normalized(const QString& text) {
    QString kept;
    for (const QChar c : text)
        if (!c.isSpace())
            kept += c;
    return kept.toCaseFolded();
}

// Everything the tree says of an interface: its name and value, its text, and what its parts that are
// no widgets of their own say (a list's rows, a header's titles). A description (a field's placeholder)
// counts beside a name only: a field known by nothing else is unnamed.
void collect(QAccessibleInterface* interface, QStringList& said, int depth = 0) {
    if (!interface || depth > 2)
        return;
    const QString name = interface->text(QAccessible::Name);
    said << name << interface->text(QAccessible::Value);
    if (!name.isEmpty())
        said << interface->text(QAccessible::Description);
    if (QAccessibleTextInterface* text = interface->textInterface())
        said << text->text(0, text->characterCount());
    for (int index = 0; index < interface->childCount(); ++index) {
        QAccessibleInterface* child = interface->child(index);
        if (child && (!child->object() || !child->object()->isWidgetType()))
            collect(child, said, depth + 1);
    }
}

// A view draws in its viewport; the view is what the tree knows.
QWidget* accessibleOwner(QWidget* widget) {
    auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget ? area : widget;
}

bool isWebContent(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->inherits("QQuickWidget") || w->inherits("QWebEngineView"))
            return true;
    return false;
}

QString describe(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
}

// Each painted text that the tree does not say, with the widget that paints it. An elided text counts
// by the parts it shows.
QStringList unsaidTexts(QWidget* root) {
    QStringList failures;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || isWebContent(widget))
            continue;
        const QStringList painted = paintedTexts(widget);
        if (painted.isEmpty())
            continue;
        QWidget* owner = accessibleOwner(widget);
        QStringList said;
        collect(QAccessible::queryAccessibleInterface(owner), said);
        const QString heard = normalized(said.join(QLatin1Char(' ')));
        for (const QString& text : painted)
            for (const QString& part : text.split(QChar(0x2026), Qt::SkipEmptyParts))
                if (hasWords(part) && !heard.contains(normalized(part)))
                    failures << describe(owner) + QStringLiteral(": \"") + part + QLatin1Char('"');
    }
    failures.removeDuplicates();
    return failures;
}

QString corpusURL(const char* file) {
    return QString::fromStdString(
        CastwardenKit::URL::fileURL(std::string(CASTWARDEN_CORPUS) + "/" + file).absoluteString);
}

TrackedApp makeApp(const std::string& name, const QString& feedURL, FeedCategory category,
                   const std::string& company) {
    TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = name;
    app.feedURL = feedURL.toStdString();
    app.category = category;
    app.company = company;
    return app;
}

// A window over a library of corpus feeds: two loaded, one never fetched, one that fails.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ContentView> window;

    Fixture()
        : Fixture(
              {makeApp("Maccy", corpusURL("p0deje-Maccy-appcast.xml"), FeedCategory::myApps, "p0deje"),
               makeApp("Hex Fiend", corpusURL("HexFiend-HexFiend-app-appcast.xml"), FeedCategory::myApps, ""),
               makeApp("Sparkle Test App", corpusURL("sparkle-Tests-Resources-testappcast.xml"),
                       FeedCategory::famous, "Sparkle Project"),
               makeApp("Gone", corpusURL("no-such-appcast.xml"), FeedCategory::famous, "Nobody")}) {}

    explicit Fixture(const std::vector<TrackedApp>& apps) {
        const QString store = folder.filePath(QStringLiteral("feeds.json"));
        CastwardenKit::FeedStore::save(apps, CastwardenKit::URL::fileURL(store.toStdString()));
        state = std::make_unique<AppState>(store);
        window = std::make_unique<ContentView>(*state);
        window->resize(1240, 760);
        window->show();
    }

    void load(std::size_t index) {
        const TrackedApp app = state->apps().at(index);
        auto future = state->loadFeed(app.id, true);
        CW_TRY_VERIFY(future.isFinished());
    }
};

void settle() {
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

// Paints a text and says nothing of it: what the walk is there to find.
class SilentText final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Unheard words"));
    }
};

// Why the tree tells no events here, if it does not: what is missing of an X server, a session bus
// and the accessibility bus.
QString& eventsProblem() {
    static QString problem;
    return problem;
}

// What the tree was told, as an update handler of the test hears it in place of a screen reader.
struct HeardEvent {
    QAccessible::Event type;
    QPointer<QObject> object;
    int child;
    // Who had the keyboard when it was told.
    QPointer<QWidget> focus;
};
std::vector<HeardEvent>& heardEvents() {
    static std::vector<HeardEvent> events;
    return events;
}
void hear(QAccessibleEvent* event) {
    heardEvents().push_back({event->type(), event->object(), event->child(), QApplication::focusWidget()});
}

// Listens for the duration of a scope; a test that listens skips where the tree tells nothing.
struct Listening {
    Listening() {
        heardEvents().clear();
        QAccessible::installUpdateHandler(&hear);
    }
    ~Listening() { QAccessible::installUpdateHandler(nullptr); }
};

bool heard(QAccessible::Event type, const QObject* object) {
    const std::vector<HeardEvent>& events = heardEvents();
    return std::any_of(events.begin(), events.end(),
                       [&](const HeardEvent& event) { return event.type == type && event.object == object; });
}

// Every interface below `root` (the application, a window), each once, as a reader walks them; web
// content is left out: the engine's own tree is not ours to check.
std::vector<QAccessibleInterface*> walk(QAccessibleInterface* root, int depth = 0) {
    std::vector<QAccessibleInterface*> found;
    if (!root || !root->isValid() || depth > 40)
        return found;
    if (root->role() == QAccessible::WebDocument)
        return found;
    found.push_back(root);
    for (int index = 0; index < root->childCount(); ++index) {
        const std::vector<QAccessibleInterface*> below = walk(root->child(index), depth + 1);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// A widget the tree may stand for: one that still exists.
bool isLive(const QObject* object) {
    if (!object || !object->isWidgetType())
        return true;
    const QWidgetList all = QApplication::allWidgets();
    return all.contains(static_cast<QWidget*>(const_cast<QObject*>(object)));
}

QString labelOf(QAccessibleInterface* interface) {
    QObject* object = interface->object();
    return QString::number(int(interface->role()), 16) + QLatin1Char(' ') +
           QString::fromLatin1(object ? object->metaObject()->className() : "(no object)") +
           QLatin1Char('#') + (object ? object->objectName() : QString());
}

// What a reader learns of an interface it was handed; empty while all is well.
QString problemsOf(QAccessibleInterface* interface) {
    if (!interface)
        return {};
    if (!interface->isValid())
        return {};
    QObject* object = interface->object();
    if (!isLive(object))
        return QStringLiteral("an interface stands for a deleted widget");
    interface->text(QAccessible::Name);
    interface->role();
    interface->state();
    // Asked by an index it no longer has, it answers with nothing or with a live part (a button's menu).
    for (const int index : {-1, interface->childCount()})
        if (QAccessibleInterface* past = interface->child(index);
            past && (!past->isValid() || !isLive(past->object())))
            return QStringLiteral("a child past the end of ") + labelOf(interface);
    if (QAccessibleInterface* parent = interface->parent(); parent && !isLive(parent->object()))
        return QStringLiteral("a parent that was deleted");
    return {};
}

bool isInWebContent(QAccessibleInterface* interface) {
    for (QAccessibleInterface* up = interface; up; up = up->parent()) {
        if (up->role() == QAccessible::WebDocument)
            return true;
        if (QObject* object = up->object(); object && object->isWidgetType())
            return isWebContent(static_cast<QWidget*>(object));
    }
    return false;
}

// The focusable parts a reader can reach below `root` that have no name.
QStringList unnamedControls(QWidget* root) {
    QStringList unnamed;
    for (QAccessibleInterface* interface : walk(QAccessible::queryAccessibleInterface(root))) {
        const QAccessible::State state = interface->state();
        if (!state.focusable || state.invisible || state.disabled || isInWebContent(interface))
            continue;
        if (interface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << labelOf(interface);
    }
    return unnamed;
}

// The columns below `widget` (itself included) whose shown children the tree gives in another order than
// they stand on screen, top to bottom.
QStringList misorderedColumns(QWidget* widget) {
    QStringList misread;
    if (qobject_cast<QVBoxLayout*>(widget->layout())) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
        std::vector<QWidget*> children;
        for (int index = 0; index < interface->childCount(); ++index)
            if (QAccessibleInterface* child = interface->child(index);
                child && child->object() && child->object()->isWidgetType() &&
                static_cast<QWidget*>(child->object())->isVisible())
                children.push_back(static_cast<QWidget*>(child->object()));
        if (!std::is_sorted(children.begin(), children.end(),
                            [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); }))
            misread << describe(widget) + QLatin1Char(' ') + widget->accessibleName();
    }
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            misread << misorderedColumns(child);
    return misread;
}

} // namespace

class AccessibilityWalkTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPaintedTextIsSaid_data();
    void everyPaintedTextIsSaid();
    void aWidgetThatSaysNothingIsFound();
    void offscreenRenderWindowsStayOutOfTheTree();
    void theAIMenuButtonSaysItOpensAMenu();
    void aReaderWalkingWhileTheWindowChangesMeetsOnlyLiveParts();
    void aScrollAreaAnswersAStaleIndexWithNothing();
    void everyControlAReaderReachesIsNamed_data();
    void everyControlAReaderReachesIsNamed();
    void thePickersAreNamedByTheirLabels();
    void theBannerIsANotificationHeardWithEachText();
    void anAlertIsHeardAsAnAlert();
    void healthRowsSayTheirTitleAndSeverity();
    void onlyTheWidgetWithTheKeyboardTellsOfFocus();
    void textSetByAReaderFiltersAsTypingDoes();
    void theInspectorsSectionsAreReadInTheirShownOrder();
};

void AccessibilityWalkTest::initTestCase() {
    QAccessible::setActive(true);
    // The accessibility bus, as the desktop starts it for a screen reader; the window's bridge to it
    // turns the tree's events on once it is there.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!ownXServer().problem.isEmpty())
        eventsProblem() = ownXServer().problem;
    else if (!bus.isConnected())
        eventsProblem() = QStringLiteral("no session bus (dbus-run-session, package dbus)");
    else if (!bus.interface()->startService(QStringLiteral("org.a11y.Bus")).isValid())
        eventsProblem() = QStringLiteral("no accessibility bus (package at-spi2-core)");
    if (eventsProblem().isEmpty())
        CW_TRY_VERIFY(QAccessible::isActive());
}

void AccessibilityWalkTest::everyPaintedTextIsSaid_data() {
    QTest::addColumn<std::function<void(AppState&)>>("show");
    QTest::addColumn<std::optional<SheetKind>>("sheet");
    const std::optional<SheetKind> none;
    QTest::newRow("preview and details") << std::function<void(AppState&)>([](AppState&) {}) << none;
    QTest::newRow("health") << std::function<void(AppState&)>([](AppState& state) {
        state.window().setInspectorTab(InspectorTab::audit);
    }) << none;
    QTest::newRow("xml") << std::function<void(AppState&)>([](AppState& state) {
        state.window().setInspectorTab(InspectorTab::xml);
    }) << none;
    QTest::newRow("dashboard") << std::function<void(AppState&)>([](AppState& state) {
        state.window().setWorkspaceMode(WorkspaceMode::dashboard);
    }) << none;
    const auto nothing = std::function<void(AppState&)>([](AppState&) {});
    QTest::newRow("add sheet") << nothing << std::optional(SheetKind::addFeed);
    QTest::newRow("bulk import sheet") << nothing << std::optional(SheetKind::bulkImport);
    QTest::newRow("scanner sheet") << nothing << std::optional(SheetKind::scanner);
    QTest::newRow("agent sheet") << nothing << std::optional(SheetKind::agent);
    QTest::newRow("self-update sheet") << nothing << std::optional(SheetKind::selfUpdate);
}

namespace {

// Shows the window with the feeds `loaded` and the first app chosen, in the state the test row asks
// for (with the sheet it names on top), and checks that `faults` finds nothing there.
void expectNoFaultsInShownState(const std::vector<int>& loaded,
                                const std::function<QStringList(QWidget*)>& faults) {
    QFETCH(std::function<void(AppState&)>, show);
    QFETCH(std::optional<SheetKind>, sheet);

    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    for (int index : loaded)
        fixture.load(index);
    fixture.state->selectApp(fixture.state->apps().at(0));
    CW_TRY_VERIFY(fixture.state->currentLoadState().isLoaded());
    show(*fixture.state);
    settle();
    QWidget* root = fixture.window.get();
    if (sheet) {
        QVERIFY(fixture.state->window().presentSheet(PresentedSheet::of(*sheet)));
        CW_TRY_VERIFY(fixture.window->currentSheet() && fixture.window->currentSheet()->isVisible());
        root = fixture.window->currentSheet();
    }
    settle();
    const QStringList found = faults(root);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    if (sheet)
        fixture.window->currentSheet()->reject();
}

} // namespace

void AccessibilityWalkTest::everyPaintedTextIsSaid() {
    expectNoFaultsInShownState({0, 2, 3}, unsaidTexts);
}

void AccessibilityWalkTest::aWidgetThatSaysNothingIsFound() {
    QWidget holder;
    auto* silent = new SilentText(&holder);
    silent->setObjectName(QStringLiteral("silent"));
    silent->resize(200, 40);
    holder.resize(200, 40);
    holder.show();
    QVERIFY(CastwardenTest::waitForExposed(&holder));
    QCOMPARE(unsaidTexts(&holder), QStringList{QStringLiteral("QWidget#silent: \"Unheard words\"")});
    // Said as its name, the same text passes.
    silent->setAccessibleName(QStringLiteral("Unheard words"));
    QCOMPARE(unsaidTexts(&holder), QStringList());
}

void AccessibilityWalkTest::offscreenRenderWindowsStayOutOfTheTree() {
    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    fixture.load(0);
    fixture.state->selectApp(fixture.state->apps().at(0));
    // The notes view draws through a window of its own off screen.
    // One copy of the list per look: begin and end of two copies would walk between them.
    const auto hasRenderWindow = [] {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QWindow* window) { return window->inherits("QQuickWindow"); });
    };
    CW_TRY_VERIFY(hasRenderWindow());
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(application);
    QCOMPARE(application->childCount(), 1);
    QCOMPARE(application->child(0)->object(), fixture.window.get());
    QCOMPARE(application->indexOfChild(application->child(0)), 0);
}

void AccessibilityWalkTest::theAIMenuButtonSaysItOpensAMenu() {
    Fixture fixture;
    auto* widget = fixture.window->findChild<QWidget*>(QStringLiteral("aiMenuButton"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(button);
    QCOMPARE(button->role(), QAccessible::ButtonMenu);
    QVERIFY(button->state().hasPopup);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("AI / MCP"));
}

void AccessibilityWalkTest::aReaderWalkingWhileTheWindowChangesMeetsOnlyLiveParts() {
    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    for (std::size_t index = 0; index < fixture.state->apps().size(); ++index)
        fixture.load(index);
    AppState& state = *fixture.state;
    CommandTable& commands = state.commands();
    const auto select = [&state](std::size_t index) {
        return [&state, index] { state.selectApp(state.apps().at(index)); };
    };
    const auto sheet = [&fixture](SheetKind kind) {
        return [&fixture, kind] {
            fixture.state->window().presentSheet(PresentedSheet::of(kind));
            CW_TRY_VERIFY(fixture.window->currentSheet() && fixture.window->currentSheet()->isVisible());
        };
    };
    const auto closeSheet = [&fixture] {
        if (QDialog* shown = fixture.window->currentSheet())
            shown->reject();
        CW_TRY_VERIFY(!fixture.window->currentSheet());
    };
    const auto tab = [&state](InspectorTab tab) {
        return [&state, tab] { state.window().setInspectorTab(tab); };
    };
    // What a user does while a reader reads: selections, release steps, tabs, refreshes, the dashboard,
    // the banner and the sheets, each change followed by a reader asking again what it counted before.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"select Maccy", select(0)},
        {"older release", [&state] { state.goOlder(); }},
        {"health tab", tab(InspectorTab::audit)},
        {"select Hex Fiend", select(1)},
        {"older release", [&state] { state.goOlder(); }},
        {"select the failed feed", select(3)},
        {"xml tab", tab(InspectorTab::xml)},
        {"select Sparkle Test App", select(2)},
        {"details tab", tab(InspectorTab::details)},
        {"refresh", [&state] { state.refreshSelected(); }},
        {"select Maccy", select(0)},
        {"newer release", [&state] { state.goNewer(); }},
        {"copy the brief", [&commands] { commands.action(Command::copyBrief)->trigger(); }},
        {"refresh all", [&state] { state.refreshAllVisible(); }},
        {"dashboard", [&state] { state.window().setWorkspaceMode(WorkspaceMode::dashboard); }},
        {"preview", [&state] { state.window().setWorkspaceMode(WorkspaceMode::preview); }},
        {"scanner sheet", sheet(SheetKind::scanner)},
        {"close it", closeSheet},
        {"bulk import sheet", sheet(SheetKind::bulkImport)},
        {"close it", closeSheet},
        {"agent sheet", sheet(SheetKind::agent)},
        {"close it", closeSheet},
        {"select Hex Fiend", select(1)},
    };
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    // Each interface met, by the id a reader knows it by, with the children it had.
    std::map<QAccessible::Id, int> counted;
    const auto readAll = [&](const char* after) {
        // First what a reader asks of what it counted before the change, as it goes on where it was.
        for (const auto& [id, count] : counted) {
            QAccessibleInterface* interface = QAccessible::accessibleInterface(id);
            if (!interface || !interface->isValid())
                continue;
            for (int index = 0; index < count; ++index) {
                const QString problem = problemsOf(interface->child(index));
                QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("after ") + QLatin1String(after) +
                                                       QStringLiteral(": ") + problem));
            }
        }
        counted.clear();
        for (QAccessibleInterface* interface : walk(application)) {
            const QString problem = problemsOf(interface);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("after ") + QLatin1String(after) +
                                                   QStringLiteral(": ") + problem));
            counted[QAccessible::uniqueId(interface)] = interface->childCount();
        }
    };
    readAll("the start");
    for (const auto& [name, step] : steps) {
        step();
        settle();
        readAll(name);
        // Widgets that went are deleted by now, and their interfaces with them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        readAll(name);
        if (QTest::currentTestFailed())
            return;
    }
}

void AccessibilityWalkTest::aScrollAreaAnswersAStaleIndexWithNothing() {
    UI::ScrollArea area;
    area.setAccessibleName(QStringLiteral("Notes"));
    auto* content = new QWidget;
    content->setMinimumHeight(2000);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    QVERIFY(CastwardenTest::waitForExposed(&area));
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&area);
    QCOMPARE(interface->role(), QAccessible::Pane);
    QCOMPARE(interface->text(QAccessible::Name), QStringLiteral("Notes"));
    // The viewport and the vertical scroll bar.
    CW_TRY_COMPARE(interface->childCount(), 2);
    QCOMPARE(interface->child(0)->object(), area.viewport());
    QCOMPARE(interface->indexOfChild(interface->child(1)), 1);
    // The bar goes while a reader still counts two children.
    content->setMinimumHeight(10);
    area.widget()->resize(area.viewport()->size());
    CW_TRY_VERIFY(!area.verticalScrollBar()->isVisible());
    QCOMPARE(interface->childCount(), 1);
    QCOMPARE(interface->child(1), nullptr);
    QCOMPARE(interface->child(-1), nullptr);
}

void AccessibilityWalkTest::everyControlAReaderReachesIsNamed_data() {
    everyPaintedTextIsSaid_data();
}

void AccessibilityWalkTest::everyControlAReaderReachesIsNamed() {
    expectNoFaultsInShownState({0}, unnamedControls);
}

void AccessibilityWalkTest::thePickersAreNamedByTheirLabels() {
    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    const std::vector<std::tuple<SheetKind, const char*, QString>> pickers{
        {SheetKind::addFeed, "sectionPicker", QStringLiteral("Section")},
        {SheetKind::bulkImport, "categoryPicker", QStringLiteral("Add to")},
        {SheetKind::scanner, nullptr, QStringLiteral("Import into")},
    };
    for (const auto& [kind, objectName, label] : pickers) {
        QVERIFY(fixture.state->window().presentSheet(PresentedSheet::of(kind)));
        CW_TRY_VERIFY(fixture.window->currentSheet() && fixture.window->currentSheet()->isVisible());
        QDialog* shown = fixture.window->currentSheet();
        auto* picker = objectName ? shown->findChild<QComboBox*>(QLatin1String(objectName))
                                  : shown->findChild<QComboBox*>();
        QVERIFY(picker);
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(picker);
        QCOMPARE(interface->role(), QAccessible::ComboBox);
        QCOMPARE(interface->text(QAccessible::Name), label);
        QCOMPARE(interface->text(QAccessible::Value), picker->currentText());
        QVERIFY(!picker->currentText().isEmpty());
        // Its pop-up list, walked into, is named as the picker is.
        QCOMPARE(interface->childCount(), 1);
        QCOMPARE(interface->child(0)->role(), QAccessible::List);
        QCOMPARE(interface->child(0)->text(QAccessible::Name), label);
        shown->reject();
        CW_TRY_VERIFY(!fixture.window->currentSheet());
    }
}

void AccessibilityWalkTest::theBannerIsANotificationHeardWithEachText() {
    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    fixture.load(0);
    fixture.state->selectApp(fixture.state->apps().at(0));
    CW_TRY_VERIFY(fixture.state->currentLoadState().isLoaded());
    auto* banner = fixture.window->findChild<QWidget*>(QStringLiteral("statusBanner"));
    QVERIFY(banner);
    if (!eventsProblem().isEmpty())
        QSKIP(qPrintable(eventsProblem()));
    Listening listening;
    fixture.state->commands().action(Command::copyBrief)->trigger();
    const QString copied = QStringLiteral("Copied Markdown diagnostic brief for AI agent.");
    CW_TRY_VERIFY(banner->isVisible());
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(banner);
    QCOMPARE(interface->role(), QAccessible::Notification);
    QCOMPARE(interface->text(QAccessible::Name), copied);
    QVERIFY(heard(QAccessible::ObjectShow, banner));
    // A second text while the first shows is heard too.
    heardEvents().clear();
    fixture.state->showTemporaryBanner(QStringLiteral("Cannot watch missing-appcast.xml"));
    CW_TRY_COMPARE(interface->text(QAccessible::Name), QStringLiteral("Cannot watch missing-appcast.xml"));
    QVERIFY(heard(QAccessible::NameChanged, banner));
    QVERIFY(heard(QAccessible::ObjectShow, banner));
}

void AccessibilityWalkTest::anAlertIsHeardAsAnAlert() {
    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    if (!eventsProblem().isEmpty())
        QSKIP(qPrintable(eventsProblem()));
    Listening listening;
    const QString text = QStringLiteral("Your library could not be saved: the disk is full.");
    fixture.state->window().raiseAlert({Alert::Kind::saveFailed, text});
    QWidget* row = nullptr;
    CW_TRY_VERIFY((row = fixture.window->findChild<QWidget*>(QStringLiteral("alertRow"))) &&
                  row->isVisible());
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(row);
    QCOMPARE(interface->role(), QAccessible::AlertMessage);
    QCOMPARE(interface->text(QAccessible::Name), text);
    CW_TRY_VERIFY(heard(QAccessible::ObjectShow, row));
}

void AccessibilityWalkTest::healthRowsSayTheirTitleAndSeverity() {
    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    fixture.load(1);
    fixture.state->selectApp(fixture.state->apps().at(1));
    CW_TRY_VERIFY(fixture.state->currentLoadState().isLoaded());
    fixture.state->window().setInspectorTab(InspectorTab::audit);
    settle();
    const CastwardenKit::FeedHealthSummary* health = fixture.state->currentHealth();
    QVERIFY(health && !health->issues.empty());
    const auto severityName = [](CastwardenKit::ValidationSeverity severity) {
        switch (severity) {
        case CastwardenKit::ValidationSeverity::pass:
            return QStringLiteral("Passed");
        case CastwardenKit::ValidationSeverity::warning:
            return QStringLiteral("Warning");
        case CastwardenKit::ValidationSeverity::error:
            break;
        }
        return QStringLiteral("Error");
    };
    std::map<QString, QAccessibleInterface*> rows;
    auto* audit = fixture.window->findChild<QWidget*>(QStringLiteral("auditTab"));
    QVERIFY(audit && audit->isVisible());
    for (QWidget* finding : audit->findChildren<QWidget*>(QStringLiteral("finding")))
        if (finding->isVisible()) {
            QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(finding);
            rows[interface->text(QAccessible::Name)] = interface;
        }
    QCOMPARE(rows.size(), health->issues.size());
    std::set<CastwardenKit::ValidationSeverity> severities;
    for (const CastwardenKit::ValidationIssue& issue : health->issues) {
        const QString title = QString::fromStdString(issue.title);
        QVERIFY2(rows.count(title), qPrintable(title));
        QAccessibleInterface* row = rows[title];
        const QString severity = severityName(issue.severity);
        QVERIFY2(row->text(QAccessible::Description).startsWith(severity), qPrintable(title));
        QVERIFY(row->text(QAccessible::Description).contains(QString::fromStdString(issue.detail)));
        // The icon says it as the eye reads it: the first thing in the row.
        std::vector<QAccessibleInterface*> parts = walk(row);
        const auto icon = std::find_if(parts.begin(), parts.end(), [](QAccessibleInterface* part) {
            return part->role() == QAccessible::Graphic;
        });
        QVERIFY2(icon != parts.end(), qPrintable(title));
        QCOMPARE((*icon)->text(QAccessible::Name), severity);
        severities.insert(issue.severity);
    }
    // The feed shows more than one kind, so that the names tell them apart.
    QVERIFY(severities.size() > 1);
}

void AccessibilityWalkTest::onlyTheWidgetWithTheKeyboardTellsOfFocus() {
    Fixture fixture;
    fixture.window->activateWindow();
    QVERIFY(CastwardenTest::waitForActive(fixture.window.get()));
    AppState& state = *fixture.state;
    auto* search = fixture.window->findChild<QLineEdit*>(QStringLiteral("searchField"));
    auto* picker = fixture.window->findChild<QWidget*>(QStringLiteral("categoryPicker"));
    auto* list = fixture.window->findChild<QWidget*>(QStringLiteral("appList"));
    QVERIFY(search && picker && list);
    if (!eventsProblem().isEmpty())
        QSKIP(qPrintable(eventsProblem()));
    Listening listening;
    const auto strayFocus = [] {
        QStringList stray;
        for (const HeardEvent& event : heardEvents())
            if (event.type == QAccessible::Focus && event.object != event.focus)
                stray << (event.object ? describe(static_cast<QWidget*>(event.object.data()))
                                       : QStringLiteral("a deleted object")) +
                             QStringLiteral(" row %1 while ").arg(event.child) +
                             (event.focus ? describe(event.focus) : QStringLiteral("nothing")) +
                             QStringLiteral(" has the keyboard");
        return stray;
    };
    state.selectApp(state.apps().at(0));
    search->setFocus();
    settle();
    // Each letter moves the list to the first match, from Maccy to Hex Fiend; the keys stay in the field.
    for (const QChar letter : QStringLiteral("hex")) {
        QTest::keyClick(search, letter.toLatin1());
        settle();
    }
    QVERIFY(state.selectedApp() && state.selectedApp()->name == "Hex Fiend");
    // The category picker filters the list: Mine leaves the famous app out, Famous brings it back in
    // another row, and the list's current row goes with it.
    state.setSearchText(QString());
    settle();
    state.selectApp(state.apps().at(2));
    picker->setFocus();
    settle();
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right}) {
        QTest::keyClick(picker, key);
        settle();
    }
    QCOMPARE(state.window().categoryFilter(), CategoryFilter::famous);
    QVERIFY(heard(QAccessible::Focus, picker));
    const QStringList stray = strayFocus();
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(QLatin1Char('\n'))));
    // With the keyboard in the list, its current row is told.
    heardEvents().clear();
    list->setFocus();
    settle();
    QTest::keyClick(list, Qt::Key_Down);
    settle();
    QCOMPARE(state.selectedApp()->name, "Gone");
    const std::vector<HeardEvent>& events = heardEvents();
    QVERIFY(std::any_of(events.begin(), events.end(), [list](const HeardEvent& event) {
        return event.type == QAccessible::Focus && event.object == list && event.child >= 0;
    }));
    QVERIFY2(strayFocus().isEmpty(), qPrintable(strayFocus().join(QLatin1Char('\n'))));
}

void AccessibilityWalkTest::textSetByAReaderFiltersAsTypingDoes() {
    Fixture fixture;
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    auto* search = fixture.window->findChild<QLineEdit*>(QStringLiteral("searchField"));
    QAccessible::queryAccessibleInterface(search)->setText(QAccessible::Value, QStringLiteral("hex"));
    QCOMPARE(fixture.state->window().searchText(), QStringLiteral("hex"));
    CW_TRY_VERIFY(fixture.state->selectedApp() && fixture.state->selectedApp()->name == "Hex Fiend");

    QVERIFY(fixture.state->window().presentSheet(PresentedSheet::of(SheetKind::scanner)));
    CW_TRY_VERIFY(fixture.window->currentSheet() && fixture.window->currentSheet()->isVisible());
    auto* filter = fixture.window->currentSheet()->findChild<QLineEdit*>(QStringLiteral("filterField"));
    QVERIFY(filter);
    QAccessibleEditableTextInterface* editable =
        QAccessible::queryAccessibleInterface(filter)->editableTextInterface();
    QVERIFY(editable);
    editable->insertText(0, QStringLiteral("acme"));
    QCOMPARE(filter->text(), QStringLiteral("acme"));
    // The sheet's clear button shows for a filter only: the model took it.
    auto* clear = fixture.window->currentSheet()->findChild<QWidget*>(QStringLiteral("clearFilterButton"));
    CW_TRY_VERIFY(clear && clear->isVisible());
    fixture.window->currentSheet()->reject();
}

void AccessibilityWalkTest::theInspectorsSectionsAreReadInTheirShownOrder() {
    // Feeds whose releases differ in what they show: a section of one release and not the next, rows
    // within a section that come and go.
    Fixture fixture(
        {makeApp("Info Updates", corpusURL("sparkle-Tests-Resources-testappcast_info_updates.xml"),
                 FeedCategory::myApps, "Sparkle Project"),
         makeApp("Namespaces", corpusURL("sparkle-Tests-Resources-testnamespaces.xml"), FeedCategory::myApps,
                 "Sparkle Project"),
         makeApp("iTerm2", corpusURL("gnachman-iterm2-website-final_new.xml"), FeedCategory::famous,
                 "George Nachman")});
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    auto* details = fixture.window->findChild<QScrollArea*>(QStringLiteral("detailsTab"));
    QVERIFY(details);
    AppState& state = *fixture.state;
    for (std::size_t index = 0; index < state.apps().size(); ++index) {
        fixture.load(index);
        const TrackedApp app = state.apps().at(index);
        state.selectApp(app);
        CW_TRY_VERIFY(state.currentLoadState().isLoaded());
        // Every release of the feed, stepping down and back up.
        const auto check = [&](const QString& step) {
            settle();
            const QStringList misread = misorderedColumns(details->widget());
            QVERIFY2(misread.isEmpty(),
                     qPrintable(QString::fromStdString(app.name) + QStringLiteral(", ") + step +
                                QStringLiteral(": ") + misread.join(QStringLiteral(", "))));
        };
        check(QStringLiteral("the newest release"));
        while (state.canGoOlder()) {
            state.goOlder();
            check(QStringLiteral("release %1").arg(state.currentReleaseIndex()));
        }
        while (state.canGoNewer()) {
            state.goNewer();
            check(QStringLiteral("release %1 again").arg(state.currentReleaseIndex()));
        }
    }
}

int main(int argc, char** argv) {
    // A session bus and an X server of its own, on which the accessibility bus is started as a screen
    // reader has it: the tree then tells its events as it would to the reader.
    CastwardenTest::rerunUnderPrivateSessionBus(argc, argv, true);
    return CastwardenTest::runOnOwnXServer([&] {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        Castwarden::prepareReleaseNotesEngine();
        QApplication app(argc, argv);
        UI::Theme::install(app);
        AccessibilityWalkTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "AccessibilityWalkTest.moc"
