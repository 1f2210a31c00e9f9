// Dates in the user's abbreviated style without a time, as the views show them.
#pragma once

#include "CastwardenKit/FeedModel.h"

#include <QString>

#include <memory>

namespace Castwarden {

// The user's abbreviated date style without a time ("Jan 5, 2024" in US English), through ICU.
class AbbreviatedDateFormatter {
public:
    // `localeName` is an ICU locale id; empty for the user's locale.
    explicit AbbreviatedDateFormatter(const char* localeName = "");
    ~AbbreviatedDateFormatter();
    AbbreviatedDateFormatter(const AbbreviatedDateFormatter&) = delete;
    AbbreviatedDateFormatter& operator=(const AbbreviatedDateFormatter&) = delete;
    QString format(CastwardenKit::TimePoint date) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Castwarden
