// The release-notes view.
#include "Castwarden/preview/ReleaseNotesWebView.h"

namespace Castwarden {

ReleaseNotesWebView::ReleaseNotesWebView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReleaseNotesWebView"));
}

ReleaseNotesWebView::~ReleaseNotesWebView() = default;

void ReleaseNotesWebView::setInputs(const Inputs&) {}

} // namespace Castwarden
