// The --capture-screenshots mode.
#include "Castwarden/capture/ScreenshotCapturer.h"

namespace Castwarden::ScreenshotCapturer {

std::optional<int> runIfRequested(int, char**) {
    return std::nullopt;
}

} // namespace Castwarden::ScreenshotCapturer
