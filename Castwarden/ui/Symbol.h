// A system symbol name as the views and the shortcut list write it; no Qt, so the launcher can use it.
#pragma once

#include <cstddef>
#include <string_view>

namespace Castwarden::UI {

// A symbol name such as "arrow.clockwise". Written in code only as a `_sym` literal, so that a
// test can find every name the program uses and check that each one draws.
class Symbol {
public:
    constexpr Symbol() = default;
    constexpr explicit Symbol(std::string_view name) : m_name(name) {}
    constexpr std::string_view name() const { return m_name; }
    constexpr bool isEmpty() const { return m_name.empty(); }
    constexpr bool operator==(const Symbol&) const = default;

private:
    std::string_view m_name;
};

inline namespace SymbolLiterals {
constexpr Symbol operator""_sym(const char* text, std::size_t length) {
    return Symbol(std::string_view(text, length));
}
} // namespace SymbolLiterals

} // namespace Castwarden::UI
