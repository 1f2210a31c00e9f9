// Shared immutable text: owning construction and slicing.
#include "CastwardenKit/support/SharedText.h"

namespace CastwardenKit {

// An empty text keeps no storage; otherwise m_text views the string inside the shared block, whose
// bytes never move since nothing changes it.
SharedText::SharedText(std::string text) {
    if (text.empty())
        return;
    auto storage = std::make_shared<const std::string>(std::move(text));
    m_text = *storage;
    m_storage = std::move(storage);
}

// An offset past the end is clamped first, as substr would throw.
SharedText SharedText::slice(std::size_t offset, std::size_t length) const {
    if (offset > m_text.size())
        offset = m_text.size();
    const std::string_view part = m_text.substr(offset, length);
    if (part.empty())
        return SharedText();
    return SharedText(m_storage, part);
}

} // namespace CastwardenKit
