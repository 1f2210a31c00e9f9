// The developer inspector beside the preview: Details, Health and XML.
#pragma once

#include <QWidget>

namespace Castwarden {

class AppState;

class InspectorPane : public QWidget {
    Q_OBJECT

public:
    explicit InspectorPane(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};

} // namespace Castwarden
