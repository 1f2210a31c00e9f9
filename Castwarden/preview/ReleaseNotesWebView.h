// The one release-notes view: an external notes page or the page built from inline notes.
#pragma once

#include "Castwarden/ViewModes.h"
#include "CastwardenKit/FeedModel.h"

#include <QWidget>

#include <optional>
#include <string>

namespace Castwarden {

class ReleaseNotesWebView : public QWidget {
    Q_OBJECT

public:
    // What the caller shows; the view reloads only when the page these inputs make changes.
    struct Inputs {
        CastwardenKit::SparkleRelease release;
        NotesSourceMode mode = NotesSourceMode::automatic;
        PreviewAppearance appearance = PreviewAppearance::system;
        // The base address for relative links and images of inline notes.
        std::optional<std::string> baseURLString;
        // A file: notes page may load only when the feed itself is a local draft.
        bool allowsLocalPages = false;
    };

    explicit ReleaseNotesWebView(QWidget* parent = nullptr);
    ~ReleaseNotesWebView() override;

    void setInputs(const Inputs& inputs);
};

} // namespace Castwarden
