// The developer inspector beside the preview: Details, Health and XML.
#include "Castwarden/inspector/InspectorPane.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

InspectorPane::InspectorPane(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("InspectorPane"));
}

} // namespace Castwarden
