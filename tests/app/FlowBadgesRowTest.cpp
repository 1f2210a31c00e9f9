// The badge row: which badges a release earns, which EdDSA signatures look right, how pills shorten.
#include "PreviewPaneFixture.h"
#include "Castwarden/preview/FlowBadgesRow.h"
#include "Castwarden/ui/Symbols.h"


using namespace Castwarden;
using namespace PreviewPaneFixture;
using CastwardenKit::SparkleDelta;
using CastwardenKit::SparkleEnclosure;
using CastwardenKit::SparkleRelease;
using OptText = std::optional<std::string>;

// Lets optional text be a data column and be fetched; the optional enclosure below needs the same.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(std::optional<SparkleEnclosure>)

class FlowBadgesRowTest : public QObject {
    Q_OBJECT

private slots:
    // Each data function fills the rows its test of the same name then runs once per row.
    void choosesBadges_data();
    void choosesBadges();
    void judgesSignatureForm_data();
    void judgesSignatureForm();
    void shortensLongestPillsFirst_data();
    void shortensLongestPillsFirst();
};

void FlowBadgesRowTest::choosesBadges_data() {
    QTest::addColumn<std::optional<SparkleEnclosure>>("enclosure");
    QTest::addColumn<OptText>("minimumSystem");
    QTest::addColumn<int>("deltas");
    QTest::addColumn<OptText>("channel");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<QStringList>("texts");
    // Builds an enclosure with a fixed URL and the given signatures and length, so a row varies
    // only what decides the signature and size badges.
    const auto enclosure = [](OptText ed, OptText dsa, std::optional<std::int64_t> length) {
        SparkleEnclosure e;
        e.url = "https://example.com/a.zip";
        e.edSignature = std::move(ed);
        e.dsaSignature = std::move(dsa);
        e.length = length;
        return std::optional<SparkleEnclosure>(e);
    };
    const std::string good = CastwardenTest::validEdSignature();
    QTest::newRow("everything, in order")
        << enclosure(good, std::nullopt, 1234567) << OptText("13.0") << 2 << OptText("beta") << true
        << QStringList{"EdDSA Signed", "macOS 13.0+", "1.2 MB", "2 deltas", "beta", "Critical"};
    // A present but malformed EdDSA signature outranks the DSA one, and a length of 0 earns no
    // size badge.
    QTest::newRow("malformed EdDSA") << enclosure("abc", "dsa", 0) << OptText() << 1 << OptText() << false
                                     << QStringList{"EdDSA Invalid", "1 delta"};
    // An empty EdDSA signature counts as absent, so DSA decides; empty minimum system and channel
    // texts and a negative length add no badge.
    QTest::newRow("empty EdDSA, DSA") << enclosure("", "MC0CFQ", -5) << OptText("") << 0 << OptText("")
                                      << false << QStringList{"Legacy DSA"};
    // Even an empty DSA text still earns the legacy badge.
    QTest::newRow("empty DSA text") << enclosure(std::nullopt, "", std::nullopt) << OptText() << 0
                                    << OptText() << false << QStringList{"Legacy DSA"};
    QTest::newRow("no signatures") << enclosure(std::nullopt, std::nullopt, 10) << OptText() << 0 << OptText()
                                   << false << QStringList{"Unsigned", "10 bytes"};
    // The minimum system text is shown untrimmed, so " 12 " becomes "macOS  12 +"; signed deltas
    // don't make a release without an enclosure signed.
    QTest::newRow("no enclosure, signed deltas")
        << std::optional<SparkleEnclosure>() << OptText(" 12 ") << 1 << OptText() << false
        << QStringList{"Unsigned", "macOS  12 +", "1 delta"};
}

void FlowBadgesRowTest::choosesBadges() {
    QFETCH(std::optional<SparkleEnclosure>, enclosure);
    QFETCH(OptText, minimumSystem);
    QFETCH(int, deltas);
    QFETCH(OptText, channel);
    QFETCH(bool, critical);
    QFETCH(QStringList, texts);
    SparkleRelease release;
    release.enclosure = enclosure;
    release.minimumSystemVersion = minimumSystem;
    release.channel = channel;
    release.isCriticalUpdate = critical;
    // Every delta gets a distinct source version and a valid EdDSA signature, so only the count
    // can change its badge, as in "1 delta" against "2 deltas".
    for (int i = 0; i < deltas; ++i) {
        SparkleDelta delta;
        delta.fromVersion = std::to_string(i);
        delta.edSignature = CastwardenTest::validEdSignature();
        release.deltas.push_back(delta);
    }
    const std::vector<Badge> badges = FlowBadgesRow::badges(release);
    QCOMPARE(badgeTexts(badges), texts);
    // Only the full row, with six badges, also pins each badge's icon and colour role.
    if (texts.size() == 6) {
        using UI::ColorRole;
        const std::vector<Badge> expected = {
            {"EdDSA Signed", UI::Symbol("lock.shield.fill"), ColorRole::green},
            {"macOS 13.0+", UI::Symbol("laptopcomputer"), ColorRole::secondaryText},
            {"1.2 MB", UI::Symbol("arrow.down.circle"), ColorRole::secondaryText},
            {"2 deltas", UI::Symbol("bolt.fill"), ColorRole::blue},
            {"beta", UI::Symbol("tag.fill"), ColorRole::purple},
            {"Critical", UI::Symbol("exclamationmark.octagon.fill"), ColorRole::red}};
        QVERIFY(badges == expected);
    }
    // The failure message names the icon, so an unknown symbol is reported by name.
    for (const Badge& badge : badges)
        QVERIFY2(UI::Symbols::isKnown(badge.icon), badge.icon.name().data());
}

void FlowBadgesRowTest::judgesSignatureForm_data() {
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("wellFormed");
    const QByteArray good = QByteArray::fromStdString(CastwardenTest::validEdSignature());
    QTest::newRow("64 bytes") << good << true;
    // Anything around the Base64 text, even a line break, makes it malformed.
    QTest::newRow("trailing line break") << good + "\n" << false;
    QTest::newRow("leading space") << " " + good << false;
    QTest::newRow("32 bytes") << QByteArray(32, 'a').toBase64() << false;
    // 65 bytes also encode to 88 characters, as 64 do, so the check must decode rather than count
    // characters.
    QTest::newRow("65 bytes") << QByteArray(65, 'a').toBase64() << false;
    // Only the standard Base64 alphabet is accepted, not the URL-safe one.
    QTest::newRow("URL-safe character") << "-" + good.mid(1) << false;
    // 88 characters ending in padding, the right length, but not Base64.
    QTest::newRow("outside the alphabet") << QByteArray(86, '!') + "==" << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void FlowBadgesRowTest::judgesSignatureForm() {
    QFETCH(QByteArray, signature);
    QFETCH(bool, wellFormed);
    QCOMPARE(FlowBadgesRow::isWellFormedEdDSASignature(signature.toStdString()), wellFormed);
}

void FlowBadgesRowTest::shortensLongestPillsFirst_data() {
    QTest::addColumn<std::vector<int>>("hints");
    QTest::addColumn<std::vector<int>>("minimums");
    QTest::addColumn<int>("width");
    QTest::addColumn<std::vector<int>>("widths");
    const std::vector<int> hints = {80, 60, 70};
    // 80 + 60 + 70 = 210, plus 12 for the gaps.
    const std::vector<int> minimums = {30, 30, 30};
    // The pills and two gaps of 6 take 222 at full width.
    QTest::newRow("room to spare") << hints << minimums << 300 << hints;
    QTest::newRow("exactly enough") << hints << minimums << 222 << hints;
    // 22 must go: 80 drops to 70 (10 saved), then both 70s drop to 64 (12 more), and 60 is
    // untouched.
    QTest::newRow("the longest give way alike") << hints << minimums << 200 << std::vector<int>{64, 60, 64};
    // 148 pixels are left for pills: 148 / 3 = 49 remainder 1, and the first pill takes the spare.
    QTest::newRow("then all three, the spare pixel first")
        << hints << minimums << 160 << std::vector<int>{50, 49, 49};
    // The two 120s share 200 - 12 - 40 = 148 as 74 each, while 40, already shortest, keeps its
    // hint.
    QTest::newRow("a short pill stays whole")
        << std::vector<int>{40, 120, 120} << minimums << 200 << std::vector<int>{40, 74, 74};
    // 3 × 30 + 12 = 102, the least width that fits every pill.
    QTest::newRow("all at their minimums") << hints << minimums << 102 << std::vector<int>{30, 30, 30};
    // 30 + 6 + 30 = 66 fits in 70, but the third pill would need 36 more, so its width is 0.
    QTest::newRow("the last pills leave") << hints << minimums << 70 << std::vector<int>{30, 30, 0};
    QTest::newRow("no pills") << std::vector<int>{} << std::vector<int>{} << 50 << std::vector<int>{};
}

void FlowBadgesRowTest::shortensLongestPillsFirst() {
    QFETCH(std::vector<int>, hints);
    QFETCH(std::vector<int>, minimums);
    QFETCH(int, width);
    QFETCH(std::vector<int>, widths);
    QCOMPARE(FlowBadgesRow::pillWidths(hints, minimums, width), widths);
}

int main(int argc, char** argv) {
    return PreviewPaneFixture::run<FlowBadgesRowTest>(argc, argv);
}

#include "FlowBadgesRowTest.moc"
