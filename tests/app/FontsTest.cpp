// The interface fonts: the banners' check and cross marks are drawn from a font that has them, not
// as the box for a missing glyph.
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

using namespace Castwarden;

class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UI::Theme::install(*qApp); }
    void bannerMarksHaveGlyphs_data();
    void bannerMarksHaveGlyphs();
};

void FontsTest::bannerMarksHaveGlyphs_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    const QString verified = QStringLiteral("\u2705 EdDSA signature cryptographically verified!");
    const QString failed = QStringLiteral("\u274C EdDSA signature verification FAILED.");
    QTest::newRow("verified, in the banner's font") << UI::Fonts::callout() << verified;
    QTest::newRow("failed, in the banner's font") << UI::Fonts::callout() << failed;
    QTest::newRow("verified, in the application's font") << QApplication::font() << verified;
    QTest::newRow("failed, monospaced")
        << UI::Fonts::system(11, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced) << failed;
}

void FontsTest::bannerMarksHaveGlyphs() {
    QFETCH(QFont, font);
    QFETCH(QString, text);
    QVERIFY2(!UI::Fonts::emojiFamily().isEmpty(),
             "no emoji font is installed (scripts/install-deps installs fonts-noto-color-emoji)");
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Every character comes from a font that has it, the marks among them.
    const char32_t mark = text.toUcs4().front();
    bool markFound = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes())
            QVERIFY2(glyph != 0,
                     qPrintable(QStringLiteral("a missing glyph from ") + run.rawFont().familyName()));
        if (run.rawFont().supportsCharacter(mark)) {
            markFound = true;
            QCOMPARE(run.rawFont().familyName(), UI::Fonts::emojiFamily());
        }
    }
    QVERIFY(markFound);
}

QTEST_MAIN(FontsTest)
#include "FontsTest.moc"
