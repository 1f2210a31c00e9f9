// A window whose image is made before it is shown: Qt paints into that image rather than a new one,
// and the window shows what it would have shown without it.
#include "Castwarden/ui/WindowImage.h"

#include "support/ScreenArea.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace Castwarden;

namespace {

// A window of a size no test screen fits exactly, painted with what shows a piece left out or moved.
class PaintedWindow final : public QWidget {
public:
    // Frameless, so the window's area on screen is its painted content alone.
    PaintedWindow() {
        setWindowFlag(Qt::FramelessWindowHint);
        resize(733, 419);
    }
    // Counts paint events, so the test can wait until at least one has happened.
    int paints = 0;

protected:
    // A gradient across the whole window with wrapped text over it, so any missing or shifted
    // region changes the pixels.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient ground(0, 0, width(), height());
        ground.setColorAt(0, QColor(20, 90, 200));
        ground.setColorAt(1, QColor(230, 140, 40));
        painter.fillRect(rect(), ground);
        painter.setPen(Qt::white);
        painter.drawText(
            rect().adjusted(12, 12, -12, -12), Qt::TextWordWrap,
            QStringLiteral("Castwarden 2.4.1 (5012): the first frame paints into memory made ready."));
        ++paints;
    }
};

// Where the window's image keeps its pixels, or null.
const uchar* imagePixels(QWidget& window) {
    // Null when there is no backing store or when its paint device is not a QImage.
    QBackingStore* store = window.backingStore();
    const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    return image ? image->constBits() : nullptr;
}

// The share of the image's memory pages that are in memory.
double residentShare(QWidget& window) {
    // The range is rounded down to a page boundary and runs to the image's last byte. For example,
    // with 4096-byte pages and an 8192-byte image starting 100 bytes into a page, the range is
    // 8292 bytes, or 3 pages. mincore sets the low bit for each page that is resident.
    const auto* image = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(image->constBits());
    const std::uintptr_t begin = first & ~(pageSize - 1);
    const std::size_t length = first + static_cast<std::uintptr_t>(image->sizeInBytes()) - begin;
    std::vector<unsigned char> pages((length + pageSize - 1) / pageSize);
    // -1 when mincore fails, which never equals the 1.0 the test expects.
    if (::mincore(reinterpret_cast<void*>(begin), length, pages.data()) != 0)
        return -1;
    return double(std::count_if(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; })) /
           double(pages.size());
}

} // namespace

class WindowImageOnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!CastwardenTest::ownXServer().problem.isEmpty())
            QSKIP(qPrintable(CastwardenTest::ownXServer().problem));
    }

    void theFirstFramePaintsIntoTheImageMadeBeforeIt() {
        PaintedWindow plain;
        plain.move(10, 10);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QTRY_VERIFY(plain.paints > 0);

        PaintedWindow prepared;
        prepared.move(10, 450);
        // The image is made before show: the backing store already has the window's size and
        // pixels.
        std::future<void> ready = UI::prepareWindowImage(prepared);
        QVERIFY(ready.valid());
        QCOMPARE(prepared.backingStore()->size(), prepared.size());
        const uchar* madeBefore = imagePixels(prepared);
        QVERIFY(madeBefore);
        ready.wait();
        // Once the future is ready, every page of the image must be in memory.
        QCOMPARE(residentShare(prepared), 1.0);
        prepared.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prepared));
        QTRY_VERIFY(prepared.paints > 0);

        // The same pixel address after showing means Qt painted into the image made beforehand.
        QCOMPARE(imagePixels(prepared), madeBefore);
        // What the screen shows must match the plain window's pixels.
        QTRY_COMPARE(CastwardenTest::screenArea(prepared), CastwardenTest::screenArea(plain));
    }

    void onlyAWindowHasAnImageToMake() {
        QWidget window;
        QWidget* child = new QWidget(&window);
        // A child widget gets an invalid future, and no native window is created for it.
        QVERIFY(!UI::prepareWindowImage(*child).valid());
        QVERIFY(!child->testAttribute(Qt::WA_WState_Created));
    }
};

int main(int argc, char** argv) {
    // The whole QApplication, and every test, run inside the test's own X server.
    return CastwardenTest::runOnOwnXServer([&] {
        QApplication application(argc, argv);
        WindowImageOnScreenTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "WindowImageOnScreenTest.moc"
