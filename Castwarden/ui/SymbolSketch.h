// The kit's own drawings of the symbols: what the registry draws for a name the icon font cannot.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <initializer_list>

class QPainter;

namespace Castwarden::UI {

// Draws on a grid of 24 by 24 units (the painter's transform puts it where the symbol goes) with
// lines 2 units wide, in one opaque colour, as the icon font's glyphs are drawn. What it cuts is
// cleared from the device, so it draws into an image of its own, which is tinted afterwards.
class SymbolSketch {
public:
    static constexpr double gridSize = 24;

    explicit SymbolSketch(QPainter& painter);

    // A mark made of lines and dots, such as a check or an exclamation mark.
    struct Mark {
        QPainterPath lines;
        QPainterPath dots;
    };

    void stroke(const QPainterPath& path);
    void dashed(const QPainterPath& path);
    void fill(const QPainterPath& path);
    void draw(const Mark& mark);
    // Clears a line, an area or a mark out of what is drawn: a mark inside a filled shape, or room
    // around a badge.
    void cut(const QPainterPath& path);
    void cutArea(const QPainterPath& path);
    void cut(const Mark& mark);

    // Shapes on the grid.
    static QPainterPath circle(QPointF centre, double radius);
    static QPainterPath lines(std::initializer_list<QPointF> points);
    static QPainterPath polygon(std::initializer_list<QPointF> points);
    static QPainterPath box(const QRectF& rect, double radius);
    // A regular polygon of `corners`, its corners `radius` from the centre, the first one up.
    static QPainterPath regular(QPointF centre, double radius, int corners, double turn = 0);
    // A star of `points`, alternating between the two radii, the first point up.
    static QPainterPath star(QPointF centre, double outer, double inner, int points);
    static QPainterPath shield(const QRectF& rect);
    static QPainterPath page(const QRectF& rect);
    static QPainterPath folder(const QRectF& rect);
    static QPainterPath gear(QPointF centre, double outer, double inner, int teeth);
    static QPainterPath bolt(const QRectF& rect);

    // Marks that fit `area`.
    static Mark check(const QRectF& area);
    static Mark cross(const QRectF& area);
    static Mark plus(const QRectF& area);
    static Mark minus(const QRectF& area);
    static Mark exclamation(const QRectF& area);
    static Mark question(const QRectF& area);
    static Mark info(const QRectF& area);
    static Mark arrow(QPointF from, QPointF to);
    static Mark chevron(QPointF tip, double size,
                        double angleDegrees); // pointing at angleDegrees (0 right, 90 down)
    // An arc with an arrowhead at its end, angles in degrees counter-clockwise from three o'clock,
    // a negative span clockwise.
    static Mark arrowArc(QPointF centre, double radius, double startDegrees, double spanDegrees);

private:
    QPainter& m_painter;
};

} // namespace Castwarden::UI
