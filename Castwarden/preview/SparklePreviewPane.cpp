// The centre pane: the simulated update window of the selected release.
#include "Castwarden/preview/SparklePreviewPane.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

SparklePreviewPane::SparklePreviewPane(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("SparklePreviewPane"));
}

} // namespace Castwarden
