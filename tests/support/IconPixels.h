// Reading back what an icon draws, for tests of tinted symbols.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace CastwardenTest {

// The most opaque pixel of the icon at `size` and 2x: the colour its glyph is drawn in.
inline QColor glyphColour(const QIcon& icon, QSize size, QIcon::Mode mode = QIcon::Normal) {
    const QImage image = icon.pixmap(size, 2.0, mode).toImage();
    QColor strongest(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > strongest.alpha())
                strongest = image.pixelColor(x, y);
    return strongest;
}

} // namespace CastwardenTest
