// Draws an SVG icon as PNG images of the given sizes, in an icon theme's folders:
// <theme>/NxN/apps/<name>.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    // The SVG, the theme folder, the name and at least one size.
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <icon.svg> <theme folder> <name> <size>...\n", argv[0]);
        return 2;
    }
    // No display at build time; the drawing needs none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built after the platform is set above, and before the renderer and any painting.
    QGuiApplication application(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: %s is no SVG drawing\n", argv[0], argv[1]);
        return 1;
    }
    const QDir theme(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int index = 4; index < argc; ++index) {
        // toInt gives 0 for text that is no number, so "abc" is refused as "0" and "-16" are.
        const int size = QByteArray(argv[index]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "%s: %s is no size\n", argv[0], argv[index]);
            return 2;
        }
        // Premultiplied ARGB filled transparent leaves what the drawing does not cover clear in
        // the PNG.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        // For size 48 the file is <theme>/48x48/apps/<name>.png.
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = theme.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        // mkpath makes the size folder when first needed; a failure stops the run, and sizes
        // already written stay.
        if (!theme.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
