#include "app/desktop_notices.h"

#include "app/words.h"
#include "monitor/test_push.h"

namespace pelko {

DealNotices::DealNotices(std::function<void(const DesktopNotice&)> show, std::function<int64_t()> clock,
                         int64_t holdMs)
    : show_(std::move(show)), clock_(std::move(clock)), holdMs_(holdMs) {}

DesktopNotice DealNotices::NoticeOf(const FeedItem& item) {
    return {words::NoticeTitle(item), item.article_title, item.article_url};
}

void DealNotices::OnEvent(const MonitorEvent& event) {
    if (const auto* r = std::get_if<event::NewReport>(&event)) {
        if (r->verdict != ReportVerdict::Push) return;
        if (pending_.empty()) firstMs_ = clock_();
        pending_.push_back(r->item);
    } else if (const auto* c = std::get_if<event::ChannelFailing>(&event)) {
        if (show_) show_({words::ChannelNoticeTitle(*c), ChannelText(*c), {}});
    } else if (std::holds_alternative<event::PassDone>(event) || std::holds_alternative<event::RunEnded>(event)) {
        Flush();
    }
}

void DealNotices::Tick() {
    if (!pending_.empty() && clock_() - firstMs_ >= holdMs_) Flush();
}

void DealNotices::Flush() {
    if (pending_.empty()) return;
    std::vector<FeedItem> items;
    items.swap(pending_);
    if (!show_) return;
    if (items.size() <= kNoticesOneByOne) {
        for (const FeedItem& item : items) show_(NoticeOf(item));
        return;
    }
    DesktopNotice burst{words::BurstTitle(items.size()), {}, {}};
    for (size_t i = 0; i < items.size() && i < kNoticesOneByOne; ++i)
        burst.body += (i ? "\n" : "") + items[i].article_title;
    burst.body += "\n…";
    show_(burst);
}

}  // namespace pelko
