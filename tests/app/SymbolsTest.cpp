// Every symbol name written in the program draws a glyph of the icon font, never a blank.
#include "Castwarden/ui/Symbols.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

#include <set>

using namespace Castwarden::ui;

class SymbolsTest : public QObject {
    Q_OBJECT

private slots:
    void everyNameInTheSourcesIsRegistered();
    void everyRegisteredNameIsOneGlyph();
    void symbolsAreTintedAndSharpAtTwice();
    void unknownNamesStillDrawSomething();
};

namespace {

std::set<QString> namesInSources() {
    std::set<QString> names;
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
    QVERIFY2(names.size() >= 5, "the scan found the program's symbol literals");
    for (const QString& name : names)
        QVERIFY2(Symbols::isKnown(Symbol(name.toStdString())),
                 qPrintable(QStringLiteral("unknown symbol ") + name));
}

void SymbolsTest::everyRegisteredNameIsOneGlyph() {
    QFont font(Symbols::fontFamily());
    QVERIFY2(QFontInfo(font).family() == Symbols::fontFamily(), "the icon font is installed");
    for (const std::string_view name : Symbols::knownNames()) {
        // A ligature the font lacks would shape into one glyph per letter.
        QTextLayout layout(Symbols::glyphName(Symbol(name)), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns())
            glyphs += int(run.glyphIndexes().size());
        QVERIFY2(glyphs == 1, std::string(name).c_str());
    }
}

void SymbolsTest::symbolsAreTintedAndSharpAtTwice() {
    const QPixmap pixmap = Symbols::pixmap(Symbol("checkmark.circle.fill"), 16, QColor(255, 0, 0));
    QCOMPARE(pixmap.size(), QSize(32, 32));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    const QImage image = pixmap.toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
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
    const QImage image = Symbols::pixmap(Symbol("no.such.symbol"), 16, Qt::black).toImage();
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixelColor(x, y).alpha() > 0;
    QVERIFY(inked);
}

QTEST_MAIN(SymbolsTest)
#include "SymbolsTest.moc"
