#include "app/deal_list.h"

#include <cstdio>

#include "app/hosts.h"
#include "app/open_link.h"
#include "app/words.h"
#include "storage/clock_os.h"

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

namespace {

// A state, and for a delivery that waits or was given up what failed.
Text StateCell(const PushTarget& target, DeliveryState state, ReportVerdict verdict, const Failure& reason,
               const Services& services) {
    Text cell = words::State(state, verdict);
    const bool saysWhy = state == DeliveryState::Waiting || state == DeliveryState::GaveUp;
    if (saysWhy && reason.failed()) cell += ": " + words::ExplainFailure(target.kind, reason, TargetHost(target, services));
    return cell;
}

}  // namespace

Text TargetCell(const HistoryEntry& entry, const PushTarget& target, const Services& services) {
    if (const int t = BoxIndex(target); t >= 0)
        return StateCell(target, entry.state[t], entry.verdict, entry.reason[t], services);
    for (const TargetRecord& r : entry.more)
        if (r.target == target)
            return TargetName(r.target) + " " + StateCell(r.target, r.state, entry.verdict, r.reason, services);
    return {};
}

Text MoreCell(const HistoryEntry& entry, const Services& services) {
    // None set: nothing to say, whatever became of the report.
    if (entry.more.empty()) return {};
    // Those that wait or were given up first: they are what a reader looks for.
    Text cell;
    for (const bool settled : {false, true}) {
        for (const TargetRecord& r : entry.more) {
            if ((r.state == DeliveryState::Accepted) != settled) continue;
            cell += (cell.empty() ? "" : "; ") + TargetCell(entry, r.target, services);
        }
    }
    return cell;
}

TextArray DealRow(const HistoryEntry& e, const Services& services) {
    TextArray row = {FoundText(e.foundMs), e.keyword, e.item.article_mall, e.item.article_title,
                     e.item.article_price};
    for (const PushTarget& t : kBoxes) row.push_back(TargetCell(e, t, services));
    row.push_back(MoreCell(e, services));
    // A cell is one line, whichever window shows it.
    for (Text& cell : row) cell = OneLineText(cell);
    return row;
}

DealList::DealList(Window& window, std::function<bool(const Text&)> open, std::function<int64_t()> clock, Text path)
    : window_(window), open_(std::move(open)), clock_(std::move(clock)), history_(std::move(path)) {}

void DealList::Load() {
    history_.Load();
    changed_ = true;
    Show();
}

void DealList::SetServices(Services services) {
    services_ = std::move(services);
    changed_ = true;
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
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) rows.push_back(DealRow(*it, services_));
    window_.SetListRows(Control::列表_爆料, rows);
}

const HistoryEntry* DealList::Row(size_t row) const {
    const auto& entries = history_.entries();
    return row < entries.size() ? &entries[entries.size() - 1 - row] : nullptr;
}

bool DealList::Open(size_t row) {
    const HistoryEntry* entry = Row(row);
    if (!entry) return false;
    const Text& url = entry->item.article_url;
    if (open_ && open_(url)) return true;
    // A double-click that does nothing leaves the user guessing; the link is
    // shown so it can still be copied by hand.
    window_.ShowMessage(words::LinkNotOpened(url, IsWebLink(url)));
    return false;
}

}  // namespace pelko
