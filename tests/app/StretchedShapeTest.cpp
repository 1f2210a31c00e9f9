// A shape drawn once small and stretched must look as it does drawn whole: boxes and bands of every
// kind the window uses, at the smallest size that stretches and at large ones, at whole scales.
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/StretchedShape.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace Castwarden;

namespace {

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // Only a's size is walked, so both images must come from canvas() calls with the same size and
    // scale. The result is 0 for identical images.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // For a premultiplied image, pixel() returns an unpremultiplied colour, so translucent
            // pixels are compared as they would appear.
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // This is the largest gap over all four channels. For example, red values 200 and 198
            // with the other channels equal give 2.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

QImage canvas(QSize size, int scale) {
    // The image is sized in device pixels, and the ratio lets painters work in logical units, so a
    // 300 by 90 shape at scale 2 is 600 by 180 pixels.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A ground that is not flat, so that a piece drawn twice or left out shows.
    QPainter painter(&image);
    // Each device row gets its own logical strip, 1/scale tall, with red 30 + y % 200. For
    // example, row 205 has red 35. The pattern repeats every 200 rows.
    for (int y = 0; y < image.height(); ++y)
        painter.fillRect(QRectF(0, y / double(scale), size.width(), 1.0 / scale), QColor(30 + y % 200, 90, 160));
    return image;
}

} // namespace

class StretchedShapeTest : public QObject {
    Q_OBJECT

private slots:
    // An invalid QColor() in the fill or band column means that part is not drawn. The rows cover
    // fill only, band only, both, translucent colours, sizes either side of the stretching limit,
    // and scales 2 and 3.
    void matchesTheWholeDrawing_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("band");
        QTest::addColumn<double>("bandWidth");
        const QColor white(255, 255, 255);
        const QColor translucent(0, 0, 0, 26);
        const QColor tint(255, 149, 0, 41);
        QTest::newRow("filled, large") << QSize(645, 476) << 1 << 10.0 << white << QColor() << 0.0;
        QTest::newRow("band only") << QSize(300, 120) << 1 << 8.0 << QColor() << translucent << 1.0;
        QTest::newRow("fill and band") << QSize(540, 180) << 1 << 12.0 << white << translucent << 1.0;
        QTest::newRow("translucent fill, thick band") << QSize(200, 64) << 1 << 6.0 << tint << tint << 2.5;
        QTest::newRow("smallest that stretches") << QSize(21, 21) << 1 << 8.0 << white << translucent << 1.0;
        QTest::newRow("too small: drawn whole") << QSize(20, 14) << 1 << 8.0 << white << translucent << 1.0;
        QTest::newRow("scale 2") << QSize(300, 90) << 2 << 8.0 << tint << translucent << 1.0;
        QTest::newRow("scale 3, odd size") << QSize(123, 77) << 3 << 7.5 << white << translucent << 1.0;
    }
    void matchesTheWholeDrawing() {
        QFETCH(QSize, size);
        QFETCH(int, scale);
        QFETCH(double, radius);
        QFETCH(QColor, fill);
        QFETCH(QColor, band);
        QFETCH(double, bandWidth);
        // The fill is inset by half a pixel so its antialiased edge sits on pixel centres. The
        // band is the odd-even difference between the outer rounded rectangle and one inset by
        // bandWidth. The inner radius is clamped at zero so a band thicker than the radius still
        // forms a valid path.
        const auto draw = [&](QPainter& painter, const QRectF& bounds) {
            painter.setRenderHint(QPainter::Antialiasing);
            if (fill.isValid()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            }
            if (band.isValid()) {
                QPainterPath path;
                path.setFillRule(Qt::OddEvenFill);
                path.addRoundedRect(bounds, radius, radius);
                path.addRoundedRect(bounds.adjusted(bandWidth, bandWidth, -bandWidth, -bandWidth),
                                    std::max(0.0, radius - bandWidth), std::max(0.0, radius - bandWidth));
                painter.fillPath(path, band);
            }
        };
        const QRect target(QPoint(0, 0), size);
        // This is the reference, drawn in one piece straight onto the patterned ground.
        QImage whole = canvas(size, scale);
        {
            QPainter painter(&whole);
            draw(painter, QRectF(target));
        }
        QImage stretched = canvas(size, scale);
        {
            QPainter painter(&stretched);
            // The corner size is ceil(radius + bandWidth) + 1. For example, radius 7.5 with band 1
            // gives ceil(8.5) + 1 = 10, and radius 6 with band 2.5 gives 9 + 1 = 10. The data tag
            // names the drawing, so rows do not share one.
            UI::paintStretchedShape(painter, target, int(std::ceil(radius + bandWidth)) + 1,
                                    QString::fromLatin1(QTest::currentDataTag()), draw);
        }
        // Twice, the second time from the kept drawing.
        QImage again = canvas(size, scale);
        {
            QPainter painter(&again);
            // This call uses the same name and arguments as the one above, so it draws from what
            // that call kept.
            UI::paintStretchedShape(painter, target, int(std::ceil(radius + bandWidth)) + 1,
                                    QString::fromLatin1(QTest::currentDataTag()), draw);
        }
        // Colours pass through one unpremultiplied step, which may round by a unit.
        QVERIFY2(largestDifference(whole, stretched) <= 2, qPrintable(QString::number(largestDifference(whole, stretched))));
        // Drawn from the kept drawing, the result must match the first stretched image exactly,
        // not merely within rounding.
        QCOMPARE(largestDifference(stretched, again), 0);
    }

    // The box as the window shows it, placed away from the origin of its window, in both appearances.
    void roundedBoxKeepsItsLook() {
        for (const UI::Appearance appearance : {UI::Appearance::light, UI::Appearance::dark}) {
            UI::Theme::setApplicationAppearance(appearance);
            QWidget window;
            window.resize(400, 300);
            // The box is parented to window and is destroyed with it at the end of each pass.
            auto* box = new UI::RoundedBox(&window);
            // The offset (37, 21) puts the box away from the window's origin, so any drawing that
            // ignores the widget's position shows up as a difference.
            box->setGeometry(37, 21, 310, 190);
            box->setCornerRadius(10);
            box->setFill(UI::Tint::of(UI::ColorRole::windowBackground));
            box->setBorder(UI::Tint::of(UI::ColorRole::primaryText, 0.12));
            QImage shown(window.size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            // render() paints the window's own background too, which is why the expected image
            // below starts from the palette's Window colour.
            window.render(&shown);

            QImage expected(window.size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            {
                QPainter painter(&expected);
                painter.fillRect(expected.rect(), window.palette().color(QPalette::Window));
                painter.setRenderHint(QPainter::Antialiasing);
                // This matches the half-pixel inset used by the shape drawing above, with the
                // box's corner radius of 10.
                const QRectF area = QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
                painter.setPen(Qt::NoPen);
                painter.setBrush(UI::Theme::color(UI::ColorRole::windowBackground, appearance));
                painter.drawRoundedRect(area, 10, 10);
                QPainterPath band;
                band.setFillRule(Qt::OddEvenFill);
                // The border is a one-pixel ring: the outer edge on the geometry with radius 10.5,
                // and the inner edge inset by 1 with radius 9.5, straddling the fill's radius of
                // 10.
                band.addRoundedRect(QRectF(box->geometry()), 10.5, 10.5);
                band.addRoundedRect(QRectF(box->geometry()).adjusted(1, 1, -1, -1), 9.5, 9.5);
                painter.fillPath(band, UI::withOpacity(UI::Theme::color(UI::ColorRole::primaryText, appearance), 0.12));
            }
            QVERIFY2(largestDifference(shown, expected) <= 2,
                     qPrintable(QString::number(largestDifference(shown, expected))));
        }
        UI::Theme::setApplicationAppearance(UI::Appearance::light);
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    UI::Theme::install(application);
    StretchedShapeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StretchedShapeTest.moc"
