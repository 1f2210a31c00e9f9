// The grid, the pen and the shapes the kit's own symbol drawings are made of.
#include "Castwarden/ui/SymbolSketch.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace Castwarden::UI {

namespace {

// Sizes are in the painter's units; the dash pattern below is in line widths.
constexpr double lineWidth = 2;
constexpr double dotRadius = 1.35;
constexpr double arrowheadLength = 4;

// Every shape is drawn in black with round caps and joins.
QPen sketchPen(Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(Qt::black, lineWidth, style, Qt::RoundCap, Qt::RoundJoin);
    if (style == Qt::DashLine)
        pen.setDashPattern({1.5, 1.75}); // in line widths
    return pen;
}

// A point of `area` given as fractions of its width and height.
QPointF at(const QRectF& area, double x, double y) {
    // For example, at((10,10,20,20), 0.5, 1) gives (20,30).
    return {area.left() + x * area.width(), area.top() + y * area.height()};
}

// 0° points right and 90° points up.
QPointF onCircle(QPointF centre, double radius, double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    // Counter-clockwise on the screen, whose y grows downwards.
    return centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

} // namespace

// Antialiasing is switched on for the painter and left on after the sketch.
SymbolSketch::SymbolSketch(QPainter& painter) : m_painter(painter) {
    m_painter.setRenderHint(QPainter::Antialiasing);
}

void SymbolSketch::stroke(const QPainterPath& path) {
    m_painter.strokePath(path, sketchPen());
}

void SymbolSketch::dashed(const QPainterPath& path) {
    m_painter.strokePath(path, sketchPen(Qt::DashLine));
}

void SymbolSketch::fill(const QPainterPath& path) {
    m_painter.fillPath(path, Qt::black);
}

// A Mark is strokes plus filled dots.
void SymbolSketch::draw(const Mark& mark) {
    stroke(mark.lines);
    fill(mark.dots);
}

// The Clear mode erases to transparent wherever the pen would paint, opening a gap in what is
// already drawn. The previous mode is then put back.
void SymbolSketch::cut(const QPainterPath& path) {
    const QPainter::CompositionMode mode = m_painter.compositionMode();
    m_painter.setCompositionMode(QPainter::CompositionMode_Clear);
    stroke(path);
    m_painter.setCompositionMode(mode);
}

// Erases the whole area that the path encloses.
void SymbolSketch::cutArea(const QPainterPath& path) {
    const QPainter::CompositionMode mode = m_painter.compositionMode();
    m_painter.setCompositionMode(QPainter::CompositionMode_Clear);
    fill(path);
    m_painter.setCompositionMode(mode);
}

void SymbolSketch::cut(const Mark& mark) {
    cut(mark.lines);
    cutArea(mark.dots);
}

QPainterPath SymbolSketch::circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// The first point starts the path and each later one joins it with a line. An empty list gives an
// empty path.
QPainterPath SymbolSketch::lines(std::initializer_list<QPointF> points) {
    QPainterPath path;
    for (const QPointF& point : points)
        if (path.elementCount() == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    return path;
}

QPainterPath SymbolSketch::polygon(std::initializer_list<QPointF> points) {
    QPainterPath path = lines(points);
    path.closeSubpath();
    return path;
}

QPainterPath SymbolSketch::box(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The first corner sits at 90+turn, straight up when turn is 0. Three corners with no turn sit at
// 90°, 210° and 330°: a triangle pointing up.
QPainterPath SymbolSketch::regular(QPointF centre, double radius, int corners, double turn) {
    QPainterPath path;
    for (int corner = 0; corner < corners; ++corner) {
        const QPointF point = onCircle(centre, radius, 90 + turn + 360.0 * corner / corners);
        if (corner == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// The points alternate between the outer and inner radius every 180/points degrees. Five points
// put the tips 72° apart, starting straight up.
QPainterPath SymbolSketch::star(QPointF centre, double outer, double inner, int points) {
    QPainterPath path;
    for (int index = 0; index < 2 * points; ++index) {
        const QPointF point = onCircle(centre, index % 2 == 0 ? outer : inner, 90 + 180.0 * index / points);
        if (index == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// The top point is in the middle; the shoulders are at 16% down. The sides run straight to 45%,
// then curve in to the point at the bottom middle.
QPainterPath SymbolSketch::shield(const QRectF& rect) {
    QPainterPath path;
    path.moveTo(at(rect, 0.5, 0));
    path.lineTo(at(rect, 1, 0.16));
    path.lineTo(at(rect, 1, 0.45));
    path.cubicTo(at(rect, 1, 0.72), at(rect, 0.78, 0.92), at(rect, 0.5, 1));
    path.cubicTo(at(rect, 0.22, 0.92), at(rect, 0, 0.72), at(rect, 0, 0.45));
    path.lineTo(at(rect, 0, 0.16));
    path.closeSubpath();
    return path;
}

QPainterPath SymbolSketch::page(const QRectF& rect) {
    // The folded corner is 35% of the shorter side, so a 10×14 page folds 3.5. The fold's crease
    // is added as an open subpath, so stroking draws it.
    const double fold = std::min(rect.width(), rect.height()) * 0.35;
    QPainterPath path =
        polygon({rect.topLeft(), QPointF(rect.right() - fold, rect.top()),
                 QPointF(rect.right(), rect.top() + fold), rect.bottomRight(), rect.bottomLeft()});
    path.addPath(
        lines({QPointF(rect.right() - fold, rect.top()), QPointF(rect.right() - fold, rect.top() + fold),
               QPointF(rect.right(), rect.top() + fold)}));
    return path;
}

QPainterPath SymbolSketch::folder(const QRectF& rect) {
    // The tab takes the top left 38% and slopes down to the body's top at 16%.
    return polygon({at(rect, 0, 0), at(rect, 0.38, 0), at(rect, 0.48, 0.16), at(rect, 1, 0.16),
                    at(rect, 1, 1), at(rect, 0, 1)});
}

QPainterPath SymbolSketch::gear(QPointF centre, double outer, double inner, int teeth) {
    // Each tooth a flat top over a quarter of its share of the turn, the flanks sloping to the root.
    QPainterPath path;
    const double share = 360.0 / teeth;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        // A tooth is centred at 90 + tooth*share. Its tip spans ±0.2 share and its flanks reach
        // the root at ±0.42. With 8 teeth, each tip covers 18° and 7.2° of root lies between
        // neighbours.
        const double middle = 90 + tooth * share;
        const QPointF points[] = {
            onCircle(centre, inner, middle - share * 0.42), onCircle(centre, outer, middle - share * 0.2),
            onCircle(centre, outer, middle + share * 0.2), onCircle(centre, inner, middle + share * 0.42)};
        // All the teeth form one closed outline. The root between two teeth is a straight line.
        for (const QPointF& point : points)
            if (path.elementCount() == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

QPainterPath SymbolSketch::bolt(const QRectF& rect) {
    // A zigzag bolt that reaches from the top right to the bottom left of rect.
    return polygon({at(rect, 0.6, 0), at(rect, 0, 0.58), at(rect, 0.42, 0.58), at(rect, 0.36, 1),
                    at(rect, 1, 0.38), at(rect, 0.57, 0.38)});
}

SymbolSketch::Mark SymbolSketch::check(const QRectF& area) {
    // A check has only lines, no dots.
    return {lines({at(area, 0, 0.55), at(area, 0.36, 0.9), at(area, 1, 0.1)}), {}};
}

SymbolSketch::Mark SymbolSketch::cross(const QRectF& area) {
    QPainterPath path = lines({area.topLeft(), area.bottomRight()});
    path.addPath(lines({area.topRight(), area.bottomLeft()}));
    return {path, {}};
}

SymbolSketch::Mark SymbolSketch::plus(const QRectF& area) {
    QPainterPath path = lines({at(area, 0.5, 0), at(area, 0.5, 1)});
    path.addPath(lines({at(area, 0, 0.5), at(area, 1, 0.5)}));
    return {path, {}};
}

SymbolSketch::Mark SymbolSketch::minus(const QRectF& area) {
    return {lines({at(area, 0, 0.5), at(area, 1, 0.5)}), {}};
}

SymbolSketch::Mark SymbolSketch::exclamation(const QRectF& area) {
    // The dot's bottom touches the area's bottom.
    return {lines({at(area, 0.5, 0), at(area, 0.5, 0.6)}),
            circle(at(area, 0.5, 1) - QPointF(0, dotRadius), dotRadius)};
}

SymbolSketch::Mark SymbolSketch::question(const QRectF& area) {
    // A hook: the upper half of a bowl, down its right side, back to the middle and down.
    QPainterPath path;
    const double radius = area.width() / 2;
    const QPointF bowl = at(area, 0.5, 0) + QPointF(0, radius);
    path.moveTo(onCircle(bowl, radius, 160));
    // The arc starts at 160° and sweeps 220° clockwise to -60°, at the bowl's lower right. The
    // line then runs to the middle at 64% down and on to 70%.
    path.arcTo(QRectF(bowl - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 160, -220);
    path.lineTo(at(area, 0.5, 0.64));
    path.lineTo(at(area, 0.5, 0.7));
    return {path, circle(at(area, 0.5, 1) - QPointF(0, dotRadius), dotRadius)};
}

SymbolSketch::Mark SymbolSketch::info(const QRectF& area) {
    // The dot's top touches the area's top.
    return {lines({at(area, 0.5, 0.4), at(area, 0.5, 1)}),
            circle(at(area, 0.5, 0) + QPointF(0, dotRadius), dotRadius)};
}

SymbolSketch::Mark SymbolSketch::arrow(QPointF from, QPointF to) {
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    const QPointF unit = along / length;
    const QPointF across(-unit.y(), unit.x());
    const QPointF back = to - unit * arrowheadLength;
    QPainterPath path = lines({from, to});
    // The head is two strokes from a point 4 units back along the shaft and 4 units to each side
    // of it.
    path.addPath(lines({back + across * arrowheadLength, to, back - across * arrowheadLength}));
    return {path, {}};
}

// The angle is in screen coordinates, with y growing down, so 90° points down, unlike onCircle.
// size is both the chevron's depth and its half-width.
SymbolSketch::Mark SymbolSketch::chevron(QPointF tip, double size, double angleDegrees) {
    const double radians = angleDegrees * std::numbers::pi / 180;
    const QPointF unit(std::cos(radians), std::sin(radians));
    const QPointF across(-unit.y(), unit.x());
    const QPointF back = tip - unit * size;
    return {lines({back + across * size, tip, back - across * size}), {}};
}

// The angles are as in onCircle and arcTo, counter-clockwise for positive spans. The head is a
// filled triangle, returned as the dots.
SymbolSketch::Mark SymbolSketch::arrowArc(QPointF centre, double radius, double startDegrees,
                                          double spanDegrees) {
    QPainterPath path;
    path.moveTo(onCircle(centre, radius, startDegrees));
    path.arcTo(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), startDegrees,
               spanDegrees);
    // The head points along the arc where it ends.
    const double end = startDegrees + spanDegrees;
    const QPointF tip = onCircle(centre, radius, end);
    const double direction = spanDegrees < 0 ? -1 : 1;
    // The tangent turns with the sweep's direction, so the head points the way the arc travels.
    const QPointF tangent = onCircle({}, 1, end + 90 * direction);
    const QPointF across = onCircle({}, 1, end);
    const QPointF back = tip - tangent * arrowheadLength * 0.8;
    // The tip reaches 1.2 units past the arc's end. The base lies 3.2 units behind it, 3 units to
    // either side across the arc.
    QPainterPath head = polygon({tip + tangent * 1.2, back + across * arrowheadLength * 0.75,
                                 back - across * arrowheadLength * 0.75});
    return {path, head};
}

} // namespace Castwarden::UI
