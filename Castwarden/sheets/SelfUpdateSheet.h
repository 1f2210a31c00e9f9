// The check of the application's own update feed.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <optional>

namespace Castwarden {

class AppState;

class SelfUpdateSheet : public QDialog {
    Q_OBJECT

public:
    explicit SelfUpdateSheet(QWidget* parent = nullptr);

private:
};

} // namespace Castwarden
