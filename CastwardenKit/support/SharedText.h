// Immutable UTF-8 text that shares its storage, so a whole document and slices of it cost one copy.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace CastwardenKit {

// Compares, hashes and reads as its text; where the bytes live plays no part. Copies share the storage
// and never change it, so they are cheap and safe to hand to other threads.
class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(std::string text);
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    // `text` lies inside whatever `storage` keeps alive.
    SharedText(std::shared_ptr<const void> storage, std::string_view text) noexcept
        : m_storage(std::move(storage)), m_text(text) {}

    std::string_view view() const noexcept { return m_text; }
    operator std::string_view() const noexcept { return m_text; }
    // A copy, for the places that keep or build on a std::string.
    operator std::string() const { return std::string(m_text); }
    std::string str() const { return std::string(m_text); }

    const char* data() const noexcept { return m_text.data(); }
    std::size_t size() const noexcept { return m_text.size(); }
    bool empty() const noexcept { return m_text.empty(); }
    std::string_view::const_iterator begin() const noexcept { return m_text.begin(); }
    std::string_view::const_iterator end() const noexcept { return m_text.end(); }

    // Part of this text, sharing its storage; clamped to the text like std::string_view::substr.
    SharedText slice(std::size_t offset, std::size_t length = std::string_view::npos) const;

    // What keeps the bytes alive, for views that hold on to them (null for an empty text).
    const std::shared_ptr<const void>& storage() const noexcept { return m_storage; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.m_text == b.m_text; }
    // Strings and literals compare directly, without building a SharedText first.
    template <typename T>
    requires(std::convertible_to<const T&, std::string_view> && !std::same_as<T, SharedText>) friend bool
    operator==(const SharedText& a, const T& b) noexcept {
        return a.m_text == std::string_view(b);
    }

    // Joined to other text as std::string is.
    template <typename T>
    requires(std::convertible_to<const T&, std::string_view> &&
             !std::same_as<T, SharedText>) friend std::string
    operator+(const T& a, const SharedText& b) {
        return concatenated(std::string_view(a), b.m_text);
    }
    template <typename T>
    requires(std::convertible_to<const T&, std::string_view> &&
             !std::same_as<T, SharedText>) friend std::string
    operator+(const SharedText& a, const T& b) {
        return concatenated(a.m_text, std::string_view(b));
    }
    friend std::string operator+(const SharedText& a, const SharedText& b) {
        return concatenated(a.m_text, b.m_text);
    }

private:
    static std::string concatenated(std::string_view a, std::string_view b) {
        std::string text;
        text.reserve(a.size() + b.size());
        text.append(a).append(b);
        return text;
    }

    std::shared_ptr<const void> m_storage;
    std::string_view m_text;
};

} // namespace CastwardenKit

// The same hash as std::string of the same text.
template <> struct std::hash<CastwardenKit::SharedText> {
    std::size_t operator()(const CastwardenKit::SharedText& text) const noexcept {
        return std::hash<std::string_view>{}(text.view());
    }
};
