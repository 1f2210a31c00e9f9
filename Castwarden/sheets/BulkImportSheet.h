// The bulk-paste import of feed URLs.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <optional>

namespace Castwarden {

class AppState;

class BulkImportSheet : public QDialog {
    Q_OBJECT

public:
    explicit BulkImportSheet(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};

} // namespace Castwarden
