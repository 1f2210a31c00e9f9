// One update per turn, drawn in the repaint the input already asked for: a view's change is laid out,
// nested boxes included, by the time its deferred update returns, before any posted layout request.
#include "Castwarden/ui/DeferredUpdate.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using Castwarden::UI::DeferredUpdate;

class DeferredUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void marksOfOneTurnApplyOnce();
    void changeIsLaidOutBeforeTheNextRepaint();
    void aWidgetTheUpdateShowsIsPolishedAndDrawnInItsFrame();
};

namespace {

// The events of the kinds a widget waits for after it is made and shown.
class PostedFor final : public QObject {
public:
    int polishRequests = 0;
    int laterDrawings = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        polishRequests += event->type() == QEvent::PolishRequest;
        laterDrawings += event->type() == QEvent::UpdateLater;
        return false;
    }
};

} // namespace

void DeferredUpdateTest::marksOfOneTurnApplyOnce() {
    QObject owner;
    std::vector<unsigned> applied;
    auto* updates = new DeferredUpdate(&owner, [&](unsigned changes) { applied.push_back(changes); });
    updates->mark(1);
    updates->mark(4);
    QVERIFY(applied.empty());
    QCoreApplication::sendPostedEvents(updates, QEvent::MetaCall);
    QCOMPARE(applied, std::vector<unsigned>{5});
    updates->mark(2);
    QCoreApplication::sendPostedEvents(updates, QEvent::MetaCall);
    QCOMPARE(applied, (std::vector<unsigned>{5, 2}));
}

void DeferredUpdateTest::changeIsLaidOutBeforeTheNextRepaint() {
    // A view with a box two levels down whose text grows and pushes the row below it.
    QWidget view;
    view.resize(300, 400);
    auto* column = new QVBoxLayout(&view);
    auto* outer = new QWidget(&view);
    auto* outerLayout = new QVBoxLayout(outer);
    auto* inner = new QWidget(outer);
    auto* innerLayout = new QVBoxLayout(inner);
    auto* text = new QLabel(QStringLiteral("One line"), inner);
    text->setWordWrap(true);
    innerLayout->addWidget(text);
    outerLayout->addWidget(inner);
    auto* below = new QLabel(QStringLiteral("Below"), &view);
    column->addWidget(outer);
    column->addWidget(below);
    column->addStretch(1);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    QCoreApplication::processEvents();
    const int belowBefore = below->y();

    auto* updates = new DeferredUpdate(&view, [&](unsigned) {
        text->setText(QStringLiteral("A much longer text that wraps over several lines in a narrow box, "
                                     "as a release's long value does"));
    });
    updates->mark();
    // Only the update runs; every layout request it posted stays in the queue.
    QCoreApplication::sendPostedEvents(updates, QEvent::MetaCall);
    const QRect laidOutText = text->geometry();
    const int laidOutBelow = below->y();
    QVERIFY(laidOutBelow > belowBefore);

    // What the posted requests would have made: nothing moves any more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(text->geometry(), laidOutText);
    QCOMPARE(below->y(), laidOutBelow);
}

void DeferredUpdateTest::aWidgetTheUpdateShowsIsPolishedAndDrawnInItsFrame() {
    QWidget view;
    view.resize(300, 200);
    auto* column = new QVBoxLayout(&view);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    QCoreApplication::processEvents();

    PostedFor posted;
    QLabel* made = nullptr;
    auto* updates = new DeferredUpdate(&view, [&](unsigned) {
        made = new QLabel(QStringLiteral("A badge the release brings"), &view);
        made->installEventFilter(&posted);
        column->addWidget(made);
        made->show();
    });
    updates->mark();
    QCoreApplication::sendPostedEvents(updates, QEvent::MetaCall);
    // Its polish and its first drawing came with the update, not after the repaint that follows it.
    QVERIFY(made->testAttribute(Qt::WA_WState_Polished));
    QCOMPARE(posted.polishRequests, 1);
    QCOMPARE(posted.laterDrawings, 1);
    QVERIFY(made->geometry().height() > 0);
    QCoreApplication::processEvents();
    QCOMPARE(posted.polishRequests, 1);
    QCOMPARE(posted.laterDrawings, 1);
}

QTEST_MAIN(DeferredUpdateTest)
#include "DeferredUpdateTest.moc"
