// The Applications scanner: installed Sparkle apps to import.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <optional>

namespace Castwarden {

class AppState;

class ApplicationsScannerSheet : public QDialog {
    Q_OBJECT

public:
    explicit ApplicationsScannerSheet(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};

} // namespace Castwarden
