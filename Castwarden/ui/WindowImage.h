// A window's image made ready before its first frame: the first frame of a large window would
// otherwise fault in the image's memory page by page while it paints.
#pragma once

#include <future>

class QWidget;

namespace Castwarden::UI {

// Makes the top-level `window`'s native window and its image (its backing store) at the window's
// present size, as its first show would, and has a thread of its own fault in the image's memory
// while the window is shown. The future is ready once that is done; it is invalid, and nothing is
// made, for a widget that is not a window or a window whose backing store is not an image.
std::future<void> prepareWindowImage(QWidget& window);

} // namespace Castwarden::UI
