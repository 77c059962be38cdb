// The lines of 更多推送 as a user may type or paste them: whatever they hold,
// each line is a target or a named problem, never both and never lost; a
// target's label never shows its whole token; and every kind builds its
// messages for it.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "notify/target_kind.h"
#include "notify/target_lines.h"

namespace {

using pelko::Text;

pelko::FeedItem Report(const Text& text) {
    pelko::FeedItem r;
    for (const pelko::FeedField& f : pelko::kFeedFields) r.*f.member = text;
    r.article_url = "https://deal.example/" + text;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string field = pelko::fuzz::AsText(in.ConsumeRandomLengthString(40));
    const std::string text = pelko::fuzz::AsText(in.ConsumeRemainingBytesAsString());

    const pelko::TextArray lines = pelko::TargetLineList(text);
    const pelko::TargetLines read = pelko::ReadTargetLines(text);
    // Each line is taken or named, once.
    FUZZ_CHECK(read.targets.size() + read.problems.size() == lines.size());
    Text joined;
    for (const Text& line : lines) joined += (joined.empty() ? "" : " ") + line;
    FUZZ_CHECK(pelko::TargetLineList(joined) == lines);

    const std::vector<pelko::FeedItem> reports = {Report(field), Report(field + "2"), Report("3")};
    for (const pelko::TargetAddress& to : read.targets) {
        FUZZ_CHECK(!to.token.empty());
        FUZZ_CHECK(!to.target.print.empty());
        if (to.token.size() > 8) FUZZ_CHECK(to.target.label.find(to.token) == Text::npos);
        const pelko::TargetKindInfo& kind = pelko::KindInfo(to.target.kind);
        kind.single(to, reports[0], 1700000000000);
        const size_t fits = pelko::DigestCount(to, reports);
        FUZZ_CHECK(fits >= 1 && fits <= reports.size());
        kind.digest(to, reports, 1700000000000);
    }
    // Each line named says which line it is, and a kind that reads it says why.
    const size_t breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n') +
                                              std::count(text.begin(), text.end(), '\r'));
    for (const pelko::TargetLineProblem& p : read.problems) {
        FUZZ_CHECK(p.number >= 1 && static_cast<size_t>(p.number) <= std::max(lines.size(), breaks + 1));
        FUZZ_CHECK(p.why != pelko::TargetLineProblem::Why::Kind || !p.kindSays.empty());
    }
    return 0;
}
