// Small feeds built in code for the audit and report tests.
#pragma once

#include "CastwardenKit/FeedModel.h"

#include <string>

namespace CastwardenTest {

// 88 Base64 characters that decode to 64 bytes.
std::string validEdSignature();

// A release that passes every audit rule: build 210, version 2.1, dated, https enclosure of
// 1,234,567 bytes with a valid EdDSA signature, inline HTML notes, minimum macOS 13.0.
CastwardenKit::SparkleRelease healthyRelease(const std::string& build = "210");

// "Acme App" at https://acme.com/appcast.xml with two healthy releases, builds 210 and 200.
CastwardenKit::SparkleFeed healthyFeed();

} // namespace CastwardenTest
