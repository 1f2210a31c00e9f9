// The six view-mode enumerations of the window; each raw value doubles as the picker label.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace Castwarden {

enum class WorkspaceMode { preview, dashboard };
enum class CategoryFilter { all, myApps, famous };
enum class PreviewAppearance { system, light, dark };
enum class SparkleWindowSize { compact, standard, expanded };
enum class InspectorTab { details, audit, xml };
// `auto` is a keyword here, so the automatic source is spelled out.
enum class NotesSourceMode { automatic, inlineHTML, externalLink };

// Every case in picker order.
template <typename Mode> struct ViewModeCases;
template <> struct ViewModeCases<WorkspaceMode> {
    static constexpr std::array all = {WorkspaceMode::preview, WorkspaceMode::dashboard};
};
template <> struct ViewModeCases<CategoryFilter> {
    static constexpr std::array all = {CategoryFilter::all, CategoryFilter::myApps, CategoryFilter::famous};
};
template <> struct ViewModeCases<PreviewAppearance> {
    static constexpr std::array all = {PreviewAppearance::system, PreviewAppearance::light,
                                       PreviewAppearance::dark};
};
template <> struct ViewModeCases<SparkleWindowSize> {
    static constexpr std::array all = {SparkleWindowSize::compact, SparkleWindowSize::standard,
                                       SparkleWindowSize::expanded};
};
template <> struct ViewModeCases<InspectorTab> {
    static constexpr std::array all = {InspectorTab::details, InspectorTab::audit, InspectorTab::xml};
};
template <> struct ViewModeCases<NotesSourceMode> {
    static constexpr std::array all = {NotesSourceMode::automatic, NotesSourceMode::inlineHTML,
                                       NotesSourceMode::externalLink};
};

template <typename Mode> constexpr const auto& allCases() {
    return ViewModeCases<Mode>::all;
}

QString rawValue(WorkspaceMode mode);
QString rawValue(CategoryFilter filter);
QString rawValue(PreviewAppearance appearance);
QString rawValue(SparkleWindowSize size);
QString rawValue(InspectorTab tab);
QString rawValue(NotesSourceMode mode);

// The identity of a case as a list or picker element: its raw value.
template <typename Mode> QString id(Mode mode) {
    return rawValue(mode);
}

// Exactly one of the raw values, case-sensitive and untrimmed; no value for any other text.
template <typename Mode> std::optional<Mode> fromRawValue(QStringView text) {
    for (const Mode mode : allCases<Mode>())
        if (rawValue(mode) == text)
            return mode;
    return std::nullopt;
}

} // namespace Castwarden
