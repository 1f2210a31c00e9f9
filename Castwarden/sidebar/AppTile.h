// The picture of a tracked app in a list row: its bundle icon, else a tile with its initial.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <QImage>
#include <QString>

#include <optional>
#include <string>

class QPainter;
class QRectF;
class QWidget;

namespace Castwarden {

// The first user-perceived character of `name`, upper-cased with the full case mapping (ß gives SS);
// empty for an empty name.
QString initialLetter(const std::string& name);

// Draws `icon` scaled to fit `frame` with its aspect ratio kept, or without one a rounded tile in the
// colours of the app's category holding its initial. Colours are resolved for `widget`.
void paintAppIcon(QPainter& painter, const QRectF& frame, double tileCornerRadius,
                  const CastwardenKit::TrackedApp& app, const std::optional<QImage>& icon,
                  const QWidget* widget);

} // namespace Castwarden
