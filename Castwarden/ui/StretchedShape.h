// Draws a shape with straight sides between rounded corners from one small, kept drawing of it.
#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QPainter;
class QRectF;

namespace Castwarden::UI {

// Draws, into `target`, what `draw` draws into a rectangle of that size, when that drawing is the
// same along each side between its corners of `corner` pixels: antialiased rounded outlines, fills
// and bands. `draw` runs once for each `key` on a small image, and each paint after that copies the
// corners from it and fills the sides and the middle from its rows and columns, which costs a blit
// instead of a fresh rasterisation of the whole area. `key` names everything `draw` depends on but
// the size. A target too small to hold two corners, or a painter whose scale is not whole, gets
// `draw` itself.
void paintStretchedShape(QPainter& painter, const QRect& target, int corner, const QString& key,
                         const std::function<void(QPainter&, const QRectF&)>& draw);

} // namespace Castwarden::UI
