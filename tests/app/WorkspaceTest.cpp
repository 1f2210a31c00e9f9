// Desktop services: bundle icons named by Info.plist files read through the kit's guarded reader.
#include "Castwarden/platform/Workspace.h"

#include "support/TemporaryFolder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>

namespace Workspace = Castwarden::Workspace;

class WorkspaceTest : public QObject {
    Q_OBJECT

private:
    static void writeIcon(const QString& path, Qt::GlobalColor colour) {
        QImage artwork(64, 64, QImage::Format_ARGB32);
        artwork.fill(colour);
        QImageWriter writer(path, "icns");
        QVERIFY2(writer.write(artwork), qPrintable(writer.errorString()));
    }

private slots:
    void bundleIconsComeFromInfoPlistsTheKitAccepts_data() {
        QTest::addColumn<QByteArray>("infoPlist");
        QTest::addColumn<QColor>("expected");
        const QByteArray named = "<key>CFBundleIconFile</key><string>Named</string>";
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        QTest::newRow("icon file named") << head + named + "</dict></plist>" << QColor(Qt::red);
        QTest::newRow("name with its extension")
            << head + "<key>CFBundleIconFile</key><string>Named.icns</string></dict></plist>"
            << QColor(Qt::red);
        QTest::newRow("a name with a path part is ignored")
            << head + "<key>CFBundleIconFile</key><string>../Named</string></dict></plist>"
            << QColor(Qt::blue);
        // Nested deeper than the kit's bound: refused whole, so the bundle's default icon is shown.
        QTest::newRow("nested too deep")
            << head + named + "<key>Deep</key>" + QByteArray("<array>").repeated(200) +
                   QByteArray("</array>").repeated(200) + "</dict></plist>"
            << QColor(Qt::blue);
    }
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

        const std::optional<QImage> icon = Workspace::fileIcon(bundle, 32);
        QVERIFY(icon);
        QCOMPARE(icon->pixelColor(16, 16), expected);
    }
};

QTEST_MAIN(WorkspaceTest)
#include "WorkspaceTest.moc"
