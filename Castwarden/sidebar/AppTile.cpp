// Bundle icons and initial tiles, shared by the sidebar rows and the dashboard rows.
#include "Castwarden/sidebar/AppTile.h"

#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/Text.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace Castwarden {

namespace {

// Point size of the initial letter drawn on a tile that has no icon.
constexpr double initialPoints = 11;
// Fill opacities of the fallback tile's tint: famous apps use the purple role, every other
// category the accent role.
constexpr double famousTileOpacity = 0.14;
constexpr double myAppsTileOpacity = 0.16;

} // namespace

QString initialLetter(const std::string& name) {
    const QString text = toQString(name);
    if (text.isEmpty())
        return {};
    // Grapheme boundaries keep a combining mark or a multi-code-point emoji together with its
    // first character: "e" followed by a combining accent gives a first boundary of 2, not 1.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    // toNextBoundary gives -1 when it finds no boundary; then the whole text is taken.
    const QString first = text.left(end > 0 ? end : text.size());
    return toQString(CastwardenKit::Text::uppercased(toStdString(first)));
}

void paintAppIcon(QPainter& painter, const QRectF& frame, double tileCornerRadius,
                  const CastwardenKit::TrackedApp& app, const std::optional<QImage>& icon,
                  const QWidget* widget) {
    // The save here is matched by a restore on each of the two return paths, so the hints, pen,
    // brush and font set below never reach the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (icon && !icon->isNull()) {
        // A 64×32 icon in a 22×22 frame scales to 22×11 and is centred, leaving 5.5 points above
        // and below it.
        QSizeF size = QSizeF(icon->size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.drawImage(target, *icon);
        painter.restore();
        return;
    }
    const bool famous = app.category == CastwardenKit::FeedCategory::famous;
    const QColor tint = UI::Theme::color(famous ? UI::ColorRole::purple : UI::ColorRole::accent, widget);
    painter.setPen(Qt::NoPen);
    painter.setBrush(UI::withOpacity(tint, famous ? famousTileOpacity : myAppsTileOpacity));
    painter.drawRoundedRect(frame, tileCornerRadius, tileCornerRadius);
    const QString letter = initialLetter(app.name);
    // An empty name still gets the tinted tile, just with no letter on it.
    if (!letter.isEmpty()) {
        painter.setPen(tint);
        painter.setFont(
            UI::Fonts::system(initialPoints, UI::Fonts::Weight::bold, UI::Fonts::Design::rounded));
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, letter);
    }
    painter.restore();
}

} // namespace Castwarden
