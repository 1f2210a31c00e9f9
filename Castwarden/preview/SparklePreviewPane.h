// The centre pane: the simulated update window of the selected release.
#pragma once

#include <QWidget>

namespace Castwarden {

class AppState;

class SparklePreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit SparklePreviewPane(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};

} // namespace Castwarden
