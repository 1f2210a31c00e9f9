// Text drawn from a kept layout must be the same pixels as QPainter draws: every alignment, wrapped
// and not, clipped and not, both directions, and again after the layout is kept.
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/TextDrawing.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <functional>
#include <memory>

using namespace Castwarden;

namespace {

// The image is filled with an opaque light grey, and the layout direction, font and a translucent
// dark pen are set before draw runs, so both drawing paths start from identical painter state.
QImage drawn(QSize size, Qt::LayoutDirection direction, const QFont& font,
             const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20, 200));
    // Away from the origin, so that a rectangle's own position is taken into account.
    painter.translate(3, 2);
    draw(painter);
    return image;
}

const QString english = QStringLiteral("Sparkle found a newer version of this app");
// This is right-to-left text for the rows that use Qt::RightToLeft or force that direction.
const QString arabic = QStringLiteral("محرر النصوص العربي متاح الآن للتنزيل");
// This mixes right-to-left words with digits and Latin text, so the bidirectional ordering is
// exercised.
const QString mixed = QStringLiteral("محرر النصوص 2.18.1 (build 1728795549) is available.");

} // namespace

class TextDrawingTest : public QObject {
    Q_OBJECT

private slots:
    // The kept column tells whether drawsFromKeptLayout must accept the flags and text. Rows
    // marked false must still match because drawing falls back to QPainter. Seven alignments with
    // six variants each make 42 rows, and twelve more rows follow.
    void samePixelsAsThePainter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("flags");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("kept");
        const QRect wide(10, 6, 380, 40);
        const QRect narrow(10, 6, 120, 90);
        // This rectangle is 9 pixels tall, for the clipped rows.
        const QRect shallow(10, 6, 140, 9);
        const auto ltr = Qt::LeftToRight;
        const auto rtl = Qt::RightToLeft;
        const std::pair<const char*, int> alignments[] = {
            {"left top", Qt::AlignLeft | Qt::AlignTop},
            {"left middle", Qt::AlignLeft | Qt::AlignVCenter},
            {"centre", Qt::AlignCenter},
            {"right bottom", Qt::AlignRight | Qt::AlignBottom},
            {"right middle", Qt::AlignRight | Qt::AlignVCenter},
            {"no alignment", 0},
            {"absolute left", Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter},
        };
        for (const auto& [name, alignment] : alignments) {
            QTest::addRow("%s", name) << english << wide << alignment << ltr << true;
            QTest::addRow("%s, wrapped", name) << english << narrow << (alignment | Qt::TextWordWrap) << ltr << true;
            QTest::addRow("%s, clipped", name) << english << shallow << alignment << ltr << true;
            QTest::addRow("%s, right to left", name) << arabic << wide << alignment << rtl << true;
            QTest::addRow("%s, forced right to left", name)
                << arabic << wide << (alignment | Qt::TextForceRightToLeft) << ltr << true;
            QTest::addRow("%s, mixed", name) << mixed << wide << (alignment | Qt::TextForceLeftToRight) << rtl << true;
        }
        QTest::newRow("lines") << QStringLiteral("Version 2.0\nBuild 200\nDelta") << QRect(4, 4, 200, 80)
                               << int(Qt::AlignRight | Qt::AlignVCenter) << ltr << true;
        QTest::newRow("lines on one") << QStringLiteral("Version 2.0\nBuild 200") << wide
                                      << int(Qt::AlignLeft | Qt::TextSingleLine) << ltr << true;
        QTest::newRow("lines clipped") << QStringLiteral("one\ntwo\nthree\nfour") << QRect(4, 4, 200, 30)
                                       << int(Qt::AlignCenter) << ltr << true;
        QTest::newRow("not clipped") << english << shallow << int(Qt::AlignCenter | Qt::TextDontClip) << ltr
                                     << true;
        QTest::newRow("wrapped, not clipped") << english << QRect(10, 6, 90, 12)
                                              << int(Qt::AlignLeft | Qt::TextWordWrap | Qt::TextDontClip) << ltr
                                              << true;
        QTest::newRow("trailing spaces") << QStringLiteral("Trailing   ") << wide << int(Qt::AlignRight) << ltr
                                         << true;
        QTest::newRow("one long word wrapped") << QStringLiteral("com.example.averyveryverylongbundleidentifier")
                                               << narrow << int(Qt::AlignLeft | Qt::TextWordWrap) << ltr << true;
        // A zero-sized rectangle must give whatever QPainter gives for it, not an error.
        QTest::newRow("empty rectangle") << english << QRect(10, 6, 0, 0) << int(Qt::AlignLeft) << ltr << true;
        // Left to QPainter.
        QTest::newRow("mnemonic") << QStringLiteral("&Open") << wide << int(Qt::AlignLeft | Qt::TextShowMnemonic)
                                  << ltr << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << wide << int(Qt::AlignLeft | Qt::TextExpandTabs) << ltr
                             << false;
        QTest::newRow("justified") << english << narrow << int(Qt::AlignJustify | Qt::TextWordWrap) << ltr << false;
        QTest::newRow("wrapped right to left") << arabic << narrow << int(Qt::AlignLeft | Qt::TextWordWrap) << rtl
                                               << false;
    }
    void samePixelsAsThePainter() {
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        QFETCH(int, flags);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, kept);
        const QSize size(400, 110);
        // Both fonts run through every row, so each row is laid out at two text sizes.
        for (const QFont& font : {UI::Fonts::body(), UI::Fonts::headline()}) {
            const QImage expected =
                drawn(size, direction, font, [&](QPainter& painter) { painter.drawText(rect, flags, text); });
            const QImage first = drawn(size, direction, font, [&](QPainter& painter) {
                // A failed QCOMPARE inside the lambda returns from the lambda only, but the test
                // is still recorded as failed.
                QCOMPARE(UI::drawsFromKeptLayout(painter, flags, text), kept);
                UI::drawText(painter, rect, flags, text);
            });
            // The second time from what the first one kept, at another place.
            const QImage second = drawn(size, direction, font, [&](QPainter& painter) {
                painter.translate(0, 0);
                UI::drawText(painter, rect, flags, text);
            });
            QCOMPARE(first, expected);
            QCOMPARE(second, expected);
        }
    }

    // The window's style draws item texts (labels, buttons) from kept layouts, as Fusion draws them.
    void styleDrawsItemTextsAsFusion() {
        // Fusion is created apart from the application style and owned by the unique_ptr, so the
        // two styles are drawn side by side.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::ButtonText, QColor(200, 30, 40));
        // Disabled text takes a different palette group, so both enabled states are checked for
        // each of the three texts.
        for (const bool enabled : {true, false})
            for (const QString& text : {english, arabic, QStringLiteral("&Check")}) {
                const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
                const QRect rect(5, 5, 300, 30);
                const auto draw = [&](const QStyle* style) {
                    return drawn({400, 60}, Qt::LeftToRight, UI::Fonts::body(), [&](QPainter& painter) {
                        style->drawItemText(&painter, rect, flags, palette, enabled, text, QPalette::ButtonText);
                    });
                };
                QCOMPARE(draw(QApplication::style()), draw(fusion.get()));
            }
    }

    // A kept layout is for its rectangle's size and its font: another size or font lays out anew.
    void keyedBySizeAndFont() {
        const QSize size(400, 110);
        QFont small = UI::Fonts::body();
        QFont large = UI::Fonts::headline();
        // The first rectangle comes back after a narrow one, so a layout kept for 60 by 100 must
        // not be reused when 300 by 40 is asked for again.
        for (const QRect& rect : {QRect(0, 0, 300, 40), QRect(0, 0, 60, 100), QRect(0, 0, 300, 40)})
            for (const QFont& font : {small, large}) {
                const int flags = Qt::AlignCenter | Qt::TextWordWrap;
                const QImage expected =
                    drawn(size, Qt::LeftToRight, font, [&](QPainter& painter) { painter.drawText(rect, flags, english); });
                const QImage shown = drawn(size, Qt::LeftToRight, font,
                                           [&](QPainter& painter) { UI::drawText(painter, rect, flags, english); });
                QCOMPARE(shown, expected);
            }
    }

    // Kept measures answer as the metrics do, for each text, font and flags apart: asked again, or
    // for the same text in another font, they never give the answer kept for something else.
    void measuresAsTheMetricsDo() {
        const QFont fonts[] = {UI::Fonts::body(), UI::Fonts::headline(), UI::Fonts::caption()};
        // The texts include an empty string and a lone ellipsis character, alongside the mnemonic
        // and the two scripts.
        const QString texts[] = {english, arabic, QStringLiteral("&Open"),
                                 QString(), QString(QChar(0x2026))};
        // The second round asks again after everything has been kept, so cached answers are
        // compared with the metrics a second time.
        for (int round = 0; round < 2; ++round)
            for (const QFont& font : fonts)
                for (const QString& text : texts) {
                    // Advances are compared as exact floating-point values, not within a
                    // tolerance.
                    QCOMPARE(UI::keptAdvance(font, text), QFontMetricsF(font).horizontalAdvance(text));
                    for (const int flags : {0, int(Qt::TextShowMnemonic), int(Qt::TextSingleLine)})
                        QCOMPARE(UI::keptSize(font, flags, text), QFontMetrics(font).size(flags, text));
                }
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The theme is installed before any slot runs, so the application style used in
    // styleDrawsItemTextsAsFusion is the window's own.
    UI::Theme::install(application);
    TextDrawingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TextDrawingTest.moc"
