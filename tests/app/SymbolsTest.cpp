// Every symbol name written in the program draws a glyph of the icon font, never a blank; without the
// font, a drawing of our own, never letters.
#include "Castwarden/ui/Symbols.h"

#include "support/RecordingPaintDevice.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <set>

using namespace Castwarden::UI;

// The slots check that names are registered, how pixmaps are tinted, sized and cached, where
// painted symbols land, and what is drawn when the font is unusable.
class SymbolsTest : public QObject {
    Q_OBJECT

private slots:
    void everyNameInTheSourcesIsRegistered();
    void everyRegisteredNameIsOneGlyph();
    void symbolsAreTintedAndSharpAtTwice();
    void unknownNamesStillDrawSomething();
    void glyphsAreDrawnOncePerLook();
    void paintingDrawsTheSameImage();
    void glyphsAreDrawnWhereTheFontsTextWouldBe();
    void withoutTheFontEachSymbolIsADrawingOfOurOwn_data();
    void withoutTheFontEachSymbolIsADrawingOfOurOwn();
};

namespace {

// Warnings said while the test runs, one a line.
QStringList warnings;
// Only QtWarningMsg texts are kept. Other message types are dropped here rather than passed on,
// and the previous handler is restored by the slot that installs this one.
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg)
        warnings << text;
}

// Every .cpp and .h under the source Castwarden directory, subfolders included, is scanned for a
// quoted literal followed by _sym. For example, "doc.on.doc"_sym yields doc.on.doc. Files that
// cannot be opened are skipped, and the set removes duplicates.
std::set<QString> namesInSources() {
    std::set<QString> names;
    // The pattern allows no quote inside the literal, so a name containing an escaped quote would
    // not be matched.
    const QRegularExpression literal(QStringLiteral("\"([^\"]*)\"_sym"));
    QDirIterator it(QStringLiteral(CASTWARDEN_SOURCE_DIR "/Castwarden"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : literal.globalMatch(text))
            if (!match.captured(1).isEmpty()) // the literal operator's own definition
                names.insert(match.captured(1));
    }
    return names;
}

} // namespace

void SymbolsTest::everyNameInTheSourcesIsRegistered() {
    const std::set<QString> names = namesInSources();
    // The lower bound guards against a scan that finds nothing, for example from a wrong
    // directory. Without it the loop below would pass with no names checked.
    QVERIFY2(names.size() >= 5, "the scan found the program's symbol literals");
    for (const QString& name : names)
        QVERIFY2(Symbols::isKnown(Symbol(name.toStdString())),
                 qPrintable(QStringLiteral("unknown symbol ") + name));
}

void SymbolsTest::everyRegisteredNameIsOneGlyph() {
    QFont font(Symbols::fontFamily());
    // QFontInfo reports the family actually matched, so a substituted font fails here instead of
    // in every glyph count below.
    QVERIFY2(QFontInfo(font).family() == Symbols::fontFamily(), "the icon font is installed");
    for (const std::string_view name : Symbols::knownNames()) {
        // A ligature the font lacks would shape into one glyph per letter.
        QTextLayout layout(Symbols::glyphName(Symbol(name)), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        // Glyphs are summed over every run in the line. A single ligature gives 1, while the
        // spelled-out letters give more.
        for (const QGlyphRun& run : layout.glyphRuns())
            glyphs += int(run.glyphIndexes().size());
        QVERIFY2(glyphs == 1, std::string(name).c_str());
    }
}

void SymbolsTest::symbolsAreTintedAndSharpAtTwice() {
    const QPixmap pixmap = Symbols::pixmap(Symbol("checkmark.circle.fill"), 16, QColor(255, 0, 0));
    // Asked for 16 without a ratio, the pixmap comes back at twice that, 32 by 32 device pixels,
    // with a device pixel ratio of 2.
    QCOMPARE(pixmap.size(), QSize(32, 32));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    const QImage image = pixmap.toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only strongly opaque pixels are held to the tint, because antialiased edges may
            // blend. Requiring more than 100 of them rules out a nearly empty image.
            if (c.alpha() > 200) {
                QCOMPARE(c.red(), 255);
                QVERIFY(c.green() < 30);
                ++red;
            }
        }
    QVERIFY(red > 100);
}

void SymbolsTest::unknownNamesStillDrawSomething() {
    QVERIFY(!Symbols::isKnown(Symbol("no.such.symbol")));
    // The result is unknown to the registry but must still carry at least one pixel with some
    // alpha.
    const QImage image = Symbols::pixmap(Symbol("no.such.symbol"), 16, Qt::black).toImage();
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixelColor(x, y).alpha() > 0;
    QVERIFY(inked);
}

// A redraw takes the image drawn before; another colour (a new appearance), size or scale is another image.
void SymbolsTest::glyphsAreDrawnOncePerLook() {
    const Symbol symbol("doc.on.doc");
    const QColor grey(120, 120, 120);
    // Equal cache keys mean the same pixmap is handed back. Colour (including alpha), size, ratio
    // and name each lead to a different key. A Symbol built from a std::string matches one built
    // from a literal.
    const qint64 first = Symbols::pixmap(symbol, 12, grey, 2.0).cacheKey();
    QCOMPARE(Symbols::pixmap(symbol, 12, grey, 2.0).cacheKey(), first);
    QCOMPARE(Symbols::pixmap(Symbol(std::string("doc.on.doc")), 12, grey, 2.0).cacheKey(), first);
    QVERIFY(Symbols::pixmap(symbol, 12, QColor(230, 230, 230), 2.0).cacheKey() != first);
    QVERIFY(Symbols::pixmap(symbol, 12, QColor(120, 120, 120, 128), 2.0).cacheKey() != first);
    QVERIFY(Symbols::pixmap(symbol, 13, grey, 2.0).cacheKey() != first);
    QVERIFY(Symbols::pixmap(symbol, 12, grey, 1.0).cacheKey() != first);
    QVERIFY(Symbols::pixmap(Symbol("doc.on.clipboard.missing"), 12, grey, 2.0).cacheKey() != first);

    const QIcon icon = Symbols::icon(symbol, grey, 14);
    // Icons are also reused per symbol, colour and size.
    QCOMPARE(Symbols::icon(symbol, grey, 14).cacheKey(), icon.cacheKey());
    QVERIFY(Symbols::icon(symbol, QColor(230, 230, 230), 14).cacheKey() != icon.cacheKey());
    // Its images are the cached ones, the dimmed state too.
    QCOMPARE(icon.pixmap(QSize(14, 14), 2.0).cacheKey(), Symbols::pixmap(symbol, 14, grey, 2.0).cacheKey());
}

// Painting a symbol (as views and delegates do) puts the cached image where the glyph belongs.
void SymbolsTest::paintingDrawsTheSameImage() {
    const QColor tint(0, 90, 200);
    for (const double ratio : {1.0, 2.0}) {
        QImage canvas(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            // The translation of 4 plus the rectangle's origin of 6 puts the glyph at (10, 10),
            // where the expected image draws the pixmap directly.
            painter.translate(4, 4);
            Symbols::paint(painter, QRectF(6, 6, 16, 16), Symbol("checkmark.circle.fill"), tint);
        }
        QImage expected(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(ratio);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.drawPixmap(QPointF(10, 10),
                               Symbols::pixmap(Symbol("checkmark.circle.fill"), 16, tint, ratio));
        }
        // Equality at ratios 1 and 2 means paint draws the cached pixmap for the painter's ratio
        // unscaled, in the tint given.
        QCOMPARE(canvas, expected);
    }
}

// The glyph is drawn from a raw font resized per image, not from a text in a font of that size: the
// pixels must be those of the ligature drawn as text, at sizes odd and even, at both scales.
void SymbolsTest::glyphsAreDrawnWhereTheFontsTextWouldBe() {
    if (!Symbols::fontIsUsable())
        QSKIP("the icon font is not installed");
    const QColor tint(30, 30, 30);
    // Four names, four sizes and two ratios give 32 exact comparisons.
    for (const char* name : {"checkmark.circle.fill", "arrow.clockwise", "sidebar.right", "sparkles"})
        for (const int size : {10, 13, 16, 24})
            for (const double ratio : {1.0, 2.0}) {
                const Symbol symbol(name);
                QImage expected(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
                expected.setDevicePixelRatio(ratio);
                expected.fill(Qt::transparent);
                {
                    QFont glyphFont(Symbols::fontFamily());
                    glyphFont.setPixelSize(size);
                    glyphFont.setStyleStrategy(QFont::PreferAntialias);
                    QPainter painter(&expected);
                    painter.setRenderHint(QPainter::TextAntialiasing);
                    painter.setFont(glyphFont);
                    painter.setPen(tint);
                    // The reference is the ligature drawn as ordinary text, centred in a square of
                    // the requested logical size.
                    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, Symbols::glyphName(symbol));
                }
                // The conversion makes both images share a format, since QImage equality also
                // compares formats.
                const QImage drawn = Symbols::pixmap(symbol, size, tint, ratio)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QVERIFY2(drawn == expected, qPrintable(QStringLiteral("%1 at %2 px, %3x").arg(name).arg(size).arg(ratio)));
            }
}

void SymbolsTest::withoutTheFontEachSymbolIsADrawingOfOurOwn_data() {
    QTest::addColumn<QString>("font"); // the file read in the installed font's place
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing") << "{folder}/MaterialIcons-Regular.ttf"
                             << "the symbol font {font} is missing (fonts-material-design-icons-iconfont "
                                "installs it)";
    QTest::newRow("garbage") << "{folder}/garbage.ttf"
                             << "the symbol font {font} cannot be read as a font";
    QTest::newRow("a font of letters")
        << "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
        << "the symbol font {font} is DejaVu Sans, not the Material Icons font";
}

void SymbolsTest::withoutTheFontEachSymbolIsADrawingOfOurOwn() {
    QFETCH(QString, font);
    QFETCH(QString, problem);
    QTemporaryDir folder;
    font.replace("{folder}", folder.path());
    // The garbage row gets 4096 copies of one byte, which is present on disk but is not a font.
    if (font.endsWith("garbage.ttf")) {
        QFile garbage(font);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
    }
    // The missing row's path is inside the temporary folder and is never created, so it still
    // runs. Only the system font row is skipped when its file is absent.
    if (!QFile::exists(font) && !font.startsWith(folder.path()))
        QSKIP(qPrintable(font + " is not installed (scripts/install-deps installs fonts-dejavu-core)"));
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    // The guard puts back the previous handler and clears the override however the slot ends,
    // including when a QVERIFY returns early.
    const auto restore = qScopeGuard([&] {
        qInstallMessageHandler(previous);
        Symbols::useFontFilesForTesting({});
    });
    Symbols::useFontFilesForTesting({font});

    const QColor tint(200, 0, 0);
    std::vector<std::string_view> names = Symbols::knownNames();
    // An unregistered name is added so the fallback covers it too, giving one more drawing that
    // must be distinct.
    names.push_back("no.such.symbol");
    std::set<QByteArray> drawings;
    for (const std::string_view name : names) {
        const QImage image = Symbols::pixmap(Symbol(name), 16, tint, 2.0).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 0) {
                    ++inked;
                    QVERIFY2(c.green() == 0 && c.blue() == 0, std::string(name).c_str());
                }
        QVERIFY2(inked > 20, std::string(name).c_str());
        // Each image's raw bytes go into a set, so two names sharing a drawing would leave the set
        // smaller than the name list.
        drawings.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));

        // Painted at any scale, a symbol is an image of our drawing, never text.
        CastwardenTest::RecordingPaintDevice device;
        {
            QPainter painter(&device);
            painter.scale(1.5, 1.5);
            Symbols::paint(painter, QRectF(2, 2, 16, 16), Symbol(name), tint);
            Symbols::icon(Symbol(name), tint, 16).paint(&painter, QRect(20, 2, 16, 16));
        }
        QVERIFY2(device.texts().isEmpty(), qPrintable(device.texts().join(", ")));
        QCOMPARE(device.images(), 2);
    }
    // Each name its own drawing.
    QCOMPARE(drawings.size(), names.size());
    // After falling back, the module must report the font as unusable.
    QVERIFY(!Symbols::fontIsUsable());
    // Said once, for all of them.
    problem.replace("{font}", font);
    // Exactly one warning must be recorded for all the names drawn above, with the resolved font
    // path in its text.
    QCOMPARE(warnings,
             QStringList{"castwarden-app: " + problem + "; the window draws its own symbols instead."});
}

QTEST_MAIN(SymbolsTest)
#include "SymbolsTest.moc"
