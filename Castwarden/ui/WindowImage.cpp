// A window's native window and image made before it is shown, and the image's memory faulted in on a
// thread of its own.
#include "Castwarden/ui/WindowImage.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace Castwarden::UI {

std::future<void> prepareWindowImage(QWidget& window) {
    if (!window.isWindow())
        return {};
    // The native window, which the backing store is made for.
    (void)window.winId();
    QBackingStore* store = window.backingStore();
    if (!store)
        return {};
    // The size the first frame gives it: the image is then not made again at the first paint.
    if (store->size() != window.size())
        store->resize(window.size());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull())
        return {};
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(image->constBits());
    const std::uintptr_t begin = first & ~(pageSize - 1);
    const std::uintptr_t end = first + static_cast<std::uintptr_t>(image->sizeInBytes());
    // The kernel faults the pages in and changes none of their bytes; the thread itself never reads
    // or writes the image, which Qt may paint into, or make anew for another size, meanwhile.
    return std::async(std::launch::async, [begin, end] {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    });
}

} // namespace Castwarden::UI
