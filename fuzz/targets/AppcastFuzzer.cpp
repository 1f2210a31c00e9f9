// The appcast parser on any bytes, then the audit and both renderings of the report for each release.
#include "../FuzzTarget.h"

#include "CastwardenKit/AgentFeedAuditReport.h"
#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/FeedValidator.h"

#include <algorithm>

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SparkleFeed feed;
    try {
        feed = AppcastParser::parse(std::span<const std::uint8_t>(data, size),
                                    "https://example.com/appcast.xml", 200, 42);
    } catch (const AppcastParserError&) {
        return 0;
    }
    FeedValidator::validate(feed);
    // The first few releases are enough: each is audited the same way.
    const std::size_t releases = std::min<std::size_t>(feed.items.size(), 3);
    for (std::size_t i = 0; i < releases; ++i) {
        const SparkleRelease& release = feed.items[i];
        const AgentFeedAuditReport report =
            AgentFeedAuditReport::build("Fuzz", feed, &release, nullptr, nullptr);
        const std::string json = report.toJSONString();
        CastwardenFuzz::require(json != "{}", "the report renders as JSON");
        // What the report writes, it reads back.
        agentFeedAuditReportFromJSON(nlohmann::json::parse(json));
        report.toMarkdownBrief(&release);
    }
    return 0;
}
