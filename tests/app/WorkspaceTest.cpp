// Desktop services: what a mailto link from release notes becomes before the desktop sees it, and
// bundle icons named by Info.plist files read through the kit's guarded reader.
#include "Castwarden/platform/Workspace.h"

#include "support/TemporaryFolder.h"

#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <string>

namespace Workspace = Castwarden::Workspace;

// Stands in for the desktop's mail program: records what it is asked to open.
class URLRecorder : public QObject {
    Q_OBJECT

public:
    // Every URL handed to the recorder, in the order it arrived. The tests count and compare these
    // only after the handler has been unregistered.
    QList<QUrl> opened;

public slots:
    // QDesktopServices::setUrlHandler calls this by name, so it must stay a slot that takes a
    // const QUrl reference.
    void open(const QUrl& url) { opened.append(url); }
};

// Checks three things: the exact string sanitizedMailtoURL makes of each link in a table; that
// openURL sends mail links through it only when the source is release notes; and that fileIcon
// picks a bundle's icon by the name its Info.plist gives.
class WorkspaceTest : public QObject {
    Q_OBJECT

private:
    // Writes a flat 64x64 image of one colour in the icns format, so a test can tell which file an
    // icon came from by sampling one pixel. A failing QVERIFY2 here returns only from this helper,
    // so the calling test records the failure and carries on.
    static void writeIcon(const QString& path, Qt::GlobalColor colour) {
        QImage artwork(64, 64, QImage::Format_ARGB32);
        artwork.fill(colour);
        QImageWriter writer(path, "icns");
        QVERIFY2(writer.write(artwork), qPrintable(writer.errorString()));
    }

private slots:
    // Each row pairs an input link with the exact fully encoded string expected back. An empty
    // expectation means the sanitizer returned an empty QUrl, whose string is empty.
    void mailtoKeepsOnlyRecipientsAndMessageFields_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain address") << "mailto:a@example.com"
                                       << "mailto:a@example.com";
        QTest::newRow("attach dropped") << "mailto:a@example.com?attach=/home/u/.ssh/id_ed25519"
                                        << "mailto:a@example.com";
        QTest::newRow("message fields kept around a dropped one")
            << "mailto:a@example.com?subject=Hi%20there&attachment=/etc/passwd&body=Line%0Atwo"
            << "mailto:a@example.com?subject=Hi%20there&body=Line%0Atwo";
        // Field names match in any letter case and keep their original spelling in the output. Cc
        // and bcc are kept along with subject.
        QTest::newRow("names in any case")
            << "mailto:a@example.com?ATTACH=x&Attachment=y&SUBJECT=Hi&Cc=b@example.com&BCC=c@example.com"
            << "mailto:a@example.com?SUBJECT=Hi&Cc=b@example.com&BCC=c@example.com";
        // Percent-encoded letters in a name are decoded before the name is judged. So %61ttach
        // counts as attach and is dropped, while %73ubject is kept and comes out written plainly
        // as subject.
        QTest::newRow("an encoded name is judged decoded")
            << "mailto:a@example.com?%61ttach=/etc/passwd&%73ubject=Hi"
            << "mailto:a@example.com?subject=Hi";
        QTest::newRow("unknown fields dropped, to kept")
            << "mailto:a@example.com?x-mailer=evil&in-reply-to=%3Cid%3E&to=b@example.com&file=/etc/passwd"
            << "mailto:a@example.com?to=b@example.com";
        // Only the ampersand separates fields. The semicolon stays inside the subject value and is
        // re-encoded as %3B, so the text after it never becomes an attach field.
        QTest::newRow("a semicolon cannot start another field")
            << "mailto:a@example.com?subject=a;attach=/etc/passwd"
            << "mailto:a@example.com?subject=a%3Battach=/etc/passwd";
        // Empty pairs and a bare attach vanish, a bare body name with no equals sign is kept, and
        // a comma-separated recipient list passes through unchanged.
        QTest::newRow("several recipients, empty and bare fields")
            << "mailto:a@example.com,b@example.com?&&body&attach"
            << "mailto:a@example.com,b@example.com?body";
        // Everything from # onward is removed, so a fragment never reaches the mail program.
        QTest::newRow("fragment dropped") << "mailto:a@example.com?subject=x#attach=y"
                                          << "mailto:a@example.com?subject=x";
        // The scheme matches in any case and is written back in lower case.
        QTest::newRow("scheme in capitals") << "MAILTO:a@example.com?Attach=x"
                                            << "mailto:a@example.com";
        // In subject, cc, bcc and to, every encoded CR and LF is removed wherever it stands,
        // joining the text on either side; only body keeps its %0D%0A.
        QTest::newRow("line breaks leave the headers, not the body")
            << "mailto:a@example.com?subject=hi%0D%0ABcc:%20evil@x&cc=b@example.com%0a&bcc=%0Dc@example.com"
               "&to=d@example.com%0A%0DX:%20y&body=Line%0D%0Atwo"
            << "mailto:a@example.com?subject=hiBcc:%20evil@x&cc=b@example.com&bcc=c@example.com"
               "&to=d@example.comX:%20y&body=Line%0D%0Atwo";
        // %250A decodes once to the literal text %0A, not to a line feed, so nothing is removed.
        QTest::newRow("a doubly encoded line break is only text") << "mailto:a@example.com?subject=a%250Ab"
                                                                  << "mailto:a@example.com?subject=a%250Ab";
        // Recipients that would carry fields or headers of their own: nothing goes out.
        QTest::newRow("encoded question mark in the recipient") << "mailto:a@b.c%3Fattach=/etc/passwd"
                                                                << "";
        QTest::newRow("encoded ampersand in the recipient") << "mailto:a@b.c%26attach=/etc/passwd"
                                                            << "";
        QTest::newRow("line feed in the recipient") << "mailto:a@b.c%0ABcc:evil@x"
                                                    << "";
        QTest::newRow("carriage return in the recipient") << "mailto:a@b.c%0D"
                                                          << "";
        // A link with no address is refused even when its fields would all be kept.
        QTest::newRow("no recipient") << "mailto:?subject=hi"
                                      << "";
    }
    // FullyEncoded fixes the form of the comparison, which is why the expected strings are written
    // fully percent-encoded.
    void mailtoKeepsOnlyRecipientsAndMessageFields() {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(Workspace::sanitizedMailtoURL(QUrl(link)).toString(QUrl::FullyEncoded), expected);
    }

    // With a handler registered for mailto, QDesktopServices hands mail links to the recorder
    // instead of the desktop, so the test sees exactly what would leave the program.
    void releaseNotesMailLinksReachTheDesktopSanitized() {
        URLRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
        const QUrl link(QStringLiteral("mailto:a@example.com?subject=Hi&attach=/home/u/.ssh/id_ed25519"));
        // The two release-notes calls differ only in passing a refusal callback. Both must succeed
        // and deliver the trimmed link, and the callback must stay silent.
        QVERIFY(Workspace::openURL(link, Workspace::LinkSource::releaseNotes));
        QString refusal;
        QVERIFY(Workspace::openURL(link, Workspace::LinkSource::releaseNotes,
                                   [&refusal](const QString& text) { refusal = text; }));
        // Mail links are for release notes only; elsewhere they never open.
        QVERIFY(!Workspace::openURL(link, Workspace::LinkSource::application));
        // Removed before the checks below, so the recorder, which is destroyed when the function
        // returns, is no longer the mailto handler.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        // Two deliveries, from the two release-notes calls; a count of exactly 2 also shows that
        // the application-sourced call never reached the handler.
        QCOMPARE(recorder.opened.size(), 2);
        for (const QUrl& opened : recorder.opened)
            QCOMPARE(opened.toString(QUrl::FullyEncoded), QStringLiteral("mailto:a@example.com?subject=Hi"));
        QVERIFY(refusal.isEmpty());
    }

    // An encoded ? in the recipient would start fields of its own once decoded. Instead of
    // trimming such a link, openURL refuses it, opens nothing and reports the reason through the
    // callback.
    void mailLinksWithHiddenFieldsInTheRecipientAreRefused() {
        URLRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
        QString refusal;
        const QUrl link(QStringLiteral("mailto:a@b.c%3Fattach=/etc/passwd"));
        QVERIFY(!Workspace::openURL(link, Workspace::LinkSource::releaseNotes,
                                    [&refusal](const QString& text) { refusal = text; }));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QVERIFY(recorder.opened.isEmpty());
        QCOMPARE(refusal, QStringLiteral("Not opened: the mail link's recipients are not plain addresses."));
    }

    // Every row writes both icons: red under the name the plist gives, blue as AppIcon.icns. The
    // sampled colour therefore shows whether the named file or the fallback was used.
    void bundleIconsComeFromInfoPlistsTheKitAccepts_data() {
        QTest::addColumn<QByteArray>("infoPlist");
        QTest::addColumn<QColor>("expected");
        const QByteArray named = "<key>CFBundleIconFile</key><string>Named</string>";
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        QTest::newRow("icon file named") << head + named + "</dict></plist>" << QColor(Qt::red);
        // The .icns extension may be given or left off; both rows expect the red Named icon.
        QTest::newRow("name with its extension")
            << head + "<key>CFBundleIconFile</key><string>Named.icns</string></dict></plist>"
            << QColor(Qt::red);
        // A name holding a path part is not used at all, so the blue AppIcon is shown.
        QTest::newRow("a name with a path part is ignored")
            << head + "<key>CFBundleIconFile</key><string>../Named</string></dict></plist>"
            << QColor(Qt::blue);
        // Nested deeper than the kit's bound: refused whole, so the bundle's default icon is shown.
        QTest::newRow("nested too deep")
            << head + named + "<key>Deep</key>" + QByteArray("<array>").repeated(200) +
                   QByteArray("</array>").repeated(200) + "</dict></plist>"
            << QColor(Qt::blue);
    }
    // Builds a minimal Tool.app in a temporary folder with the row's Info.plist, asks for a
    // 32-pixel icon and samples the centre pixel. Because each icon is one flat colour, that
    // single pixel stands for the whole image.
    void bundleIconsComeFromInfoPlistsTheKitAccepts() {
        QFETCH(QByteArray, infoPlist);
        QFETCH(QColor, expected);
        const CastwardenTest::TemporaryFolder folder;
        const QString bundle = QString::fromStdString((folder.path() / "Tool.app").string());
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
        writeIcon(bundle + QStringLiteral("/Contents/Resources/Named.icns"), Qt::red);
        writeIcon(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"), Qt::blue);
        QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(infoPlist);
        info.close();

        // An icon is expected in every row, because AppIcon.icns is always present as the
        // fallback.
        const std::optional<QImage> icon = Workspace::fileIcon(bundle, 32);
        QVERIFY(icon);
        QCOMPARE(icon->pixelColor(16, 16), expected);
    }
};

// QTEST_MAIN supplies main, creates the application object and runs the private slots in
// declaration order. Each _data slot feeds the test of the same name.
QTEST_MAIN(WorkspaceTest)
#include "WorkspaceTest.moc"
