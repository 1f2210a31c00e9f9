// The interface fonts: the banners' check and cross marks are drawn from a font that has them, not
// as the box for a missing glyph.
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <utility>

using namespace Castwarden;

class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UI::Theme::install(*qApp); }
    void bannerMarksHaveGlyphs_data();
    void bannerMarksHaveGlyphs();
    void weightsAFamilyLacksDrawAsAskedFor();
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

// A weight the family has no face of is asked for as the weight Qt draws it in, so that one font
// serves both requests; what is drawn stays what the weight itself would draw.
void FontsTest::weightsAFamilyLacksDrawAsAskedFor() {
    using UI::Fonts::Design;
    using UI::Fonts::Weight;
    const std::pair<Weight, QFont::Weight> weights[] = {{Weight::regular, QFont::Normal},
                                                        {Weight::medium, QFont::Medium},
                                                        {Weight::semibold, QFont::DemiBold},
                                                        {Weight::bold, QFont::Bold}};
    const QString text = QStringLiteral("Version 2.4.1 (5012) \u2014 Sparkle");
    const auto drawn = [&](const QFont& font) {
        QImage image(QSize(320, 24), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(2, 17), text);
        return image;
    };
    for (const Design design : {Design::standard, Design::monospaced})
        for (const auto& [weight, qtWeight] : weights)
            for (const double points : {11.0, 13.0}) {
                const QFont font = UI::Fonts::system(points, weight, design);
                QFont asked = font;
                asked.setWeight(qtWeight);
                const QString row = QStringLiteral("%1 pt, weight %2, %3")
                                        .arg(points)
                                        .arg(qtWeight)
                                        .arg(design == Design::monospaced ? "monospaced" : "standard");
                QVERIFY2(drawn(font) == drawn(asked), qPrintable(row));
                const bool hasFace = [&] {
                    for (const QString& style : QFontDatabase::styles(font.family()))
                        if (!QFontDatabase::italic(font.family(), style) &&
                            QFontDatabase::weight(font.family(), style) == qtWeight)
                            return true;
                    return false;
                }();
                if (hasFace)
                    QVERIFY2(font.weight() == qtWeight, qPrintable(row));
            }
    // The monospaced family installed for the tests has no medium face: its medium text is its
    // regular font.
    const QFont medium = UI::Fonts::system(11, Weight::medium, Design::monospaced);
    if (QFontDatabase::styles(medium.family()).contains(QStringLiteral("Medium")))
        QSKIP("the monospaced family has a medium face");
    QCOMPARE(medium, UI::Fonts::system(11, Weight::regular, Design::monospaced));
}

QTEST_MAIN(FontsTest)
#include "FontsTest.moc"
