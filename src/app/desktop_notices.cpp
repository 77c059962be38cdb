/*
 * Turns the monitor's events into desktop notices. Pushed reports gather in pending_ until a pass
 * or the run ends, or Tick finds holdMs_ gone since the first of them; channel notices queue in
 * channels_ and are shown at once. Both queues wait while Quiet() holds and drain on the first
 * Tick or event after it.
 */
#include "app/desktop_notices.h"

#include "app/words.h"
#include "monitor/test_push.h"

namespace pelko {

DealNotices::DealNotices(std::function<void(const DesktopNotice&)> show, std::function<int64_t()> clock,
                         int64_t holdMs, std::function<int64_t(int64_t)> quietEnd)
    : show_(std::move(show)), clock_(std::move(clock)), holdMs_(holdMs), quietEnd_(std::move(quietEnd)) {}

DesktopNotice DealNotices::NoticeOf(const FeedItem& item) {
    return {words::NoticeTitle(item), item.article_title, item.article_url};
}

void DealNotices::OnEvent(const MonitorEvent& event) {
    if (const auto* r = std::get_if<event::NewReport>(&event)) {
        if (r->verdict != ReportVerdict::Push) return;
        // Stamped only for the first report of a batch, so the hold counts from the oldest waiting
        // one.
        if (pending_.empty()) firstMs_ = clock_();
        pending_.push_back(r->item);
    } else if (const auto* c = std::get_if<event::ChannelFailing>(&event)) {
        channels_.push_back({words::ChannelNoticeTitle(*c), words::ChannelText(*c), {}});
        FlushChannels();
    } else if (std::holds_alternative<event::PassDone>(event) || std::holds_alternative<event::RunEnded>(event)) {
        Flush();
    }
}

void DealNotices::Tick() {
    FlushChannels();
    if (!pending_.empty() && clock_() - firstMs_ >= holdMs_) Flush();
}

bool DealNotices::Quiet() const { return quietEnd_ && quietEnd_(clock_()) != 0; }

void DealNotices::FlushChannels() {
    if (channels_.empty() || Quiet()) return;
    std::vector<DesktopNotice> notices;
    notices.swap(channels_);
    if (show_)
        for (const DesktopNotice& notice : notices) show_(notice);
}

void DealNotices::Flush() {
    // In the quiet hours they wait, and come as one burst when they end.
    if (pending_.empty() || Quiet()) return;
    std::vector<FeedItem> items;
    items.swap(pending_);
    // With no show_ set, the batch is still dropped, so it never piles up.
    if (!show_) return;
    if (items.size() <= kNoticesOneByOne) {
        for (const FeedItem& item : items) show_(NoticeOf(item));
        return;
    }
    // Five reports give a notice titled with the count 5, the first three titles a line each, then
    // "…"; the burst has no link.
    DesktopNotice burst{words::BurstTitle(items.size()), {}, {}};
    for (size_t i = 0; i < items.size() && i < kNoticesOneByOne; ++i)
        burst.body += (i ? "\n" : "") + items[i].article_title;
    burst.body += "\n…";
    show_(burst);
}

}  // namespace pelko
