#include "app/deal_list.h"

#include <cstdio>

#include "app/failure_text.h"
#include "textutil/clock_os.h"

namespace pelko {

namespace {

Text FoundText(int64_t unixMs) {
    CivilTime t;
    if (!os::LocalTimeOf(unixMs / 1000, t)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d:%02d", t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

}  // namespace

Text TargetCell(const HistoryEntry& entry, const PushTarget& target) {
    const int t = BoxIndex(target);
    if (t >= 0) {
        Text cell = StateText(entry.state[t], entry.verdict);
        const bool saysWhy = entry.state[t] == DeliveryState::Waiting || entry.state[t] == DeliveryState::GaveUp;
        const FailedService service = ServiceOf(target.kind);
        if (saysWhy && !entry.reason[t].empty())
            cell += ": " + ExplainFailure(service, entry.reason[t], ServiceHost(service));
        return cell;
    }
    for (const TargetRecord& r : entry.more) {
        if (!(r.target == target)) continue;
        Text cell = TargetName(r.target) + " " + StateText(r.state, entry.verdict);
        const bool saysWhy = r.state == DeliveryState::Waiting || r.state == DeliveryState::GaveUp;
        if (saysWhy && !r.reason.empty()) {
            const FailedService service = ServiceOf(r.target.kind);
            const Text host = r.target.host.empty() ? ServiceHost(service) : HostOf(r.target.host);
            cell += ": " + ExplainFailure(service, r.reason, host);
        }
        return cell;
    }
    return {};
}

Text MoreCell(const HistoryEntry& entry) {
    if (entry.more.empty()) return entry.verdict == ReportVerdict::Push ? Text() : StateText(DeliveryState::Filtered, entry.verdict);
    // Those that wait or were given up first: they are what a reader looks for.
    Text cell;
    for (const bool settled : {false, true}) {
        for (const TargetRecord& r : entry.more) {
            if ((r.state == DeliveryState::Accepted) != settled) continue;
            cell += (cell.empty() ? "" : "; ") + TargetCell(entry, r.target);
        }
    }
    return cell;
}

TextArray DealRow(const HistoryEntry& e) {
    TextArray row = {FoundText(e.foundMs), e.keyword, e.item.article_mall, e.item.article_title,
                     e.item.article_price};
    for (const PushTarget& t : {kDingTalkBox, kServerChanBox}) row.push_back(TargetCell(e, t));
    row.push_back(MoreCell(e));
    return row;
}

DealList::DealList(Window& window, std::function<bool(const Text&)> open, std::function<int64_t()> clock, Text path)
    : window_(window), open_(std::move(open)), clock_(std::move(clock)), history_(std::move(path)) {}

void DealList::Load() {
    history_.Load();
    changed_ = true;
    Show();
}

void DealList::OnEvent(const MonitorEvent& event) {
    if (history_.Apply(event, clock_())) changed_ = true;
}

void DealList::Show() {
    if (!changed_) return;
    changed_ = false;
    std::vector<TextArray> rows;
    const auto& entries = history_.entries();
    rows.reserve(entries.size());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) rows.push_back(DealRow(*it));
    window_.SetListRows(Control::列表_爆料, rows);
}

bool DealList::Open(size_t row) {
    const auto& entries = history_.entries();
    if (row >= entries.size()) return false;
    const HistoryEntry& e = entries[entries.size() - 1 - row];
    return open_ && open_(e.item.article_url);
}

}  // namespace pelko
