// Telling the desktop user of new reports: a notice per report, or one with
// the count for a burst.  DealNotices decides what to say; a backend shows
// it: the notification server of the session bus on Linux (notify_dbus.cpp),
// the notification area on Windows (tray_win32.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "monitor/observer.h"
#include "textutil/text.h"

namespace pelko {

struct DesktopNotice {
    Text title, body;  // code page 936
    Text link;         // opened when the notice is clicked; empty: none
};

// On the window thread only.
class DesktopNotices {
public:
    virtual ~DesktopNotices() = default;
    virtual void Show(const DesktopNotice& notice) = 0;
    // What the status line says now, for a tray icon's tip.
    virtual void SetTip(const Text& status) { (void)status; }
    // Once a second: clicks on notices are handled here.
    virtual void Poll() {}
};

// The platform's notices; `open` opens a clicked notice's link.  Shows
// nothing where the desktop offers no way (no session bus, no server).
std::unique_ptr<DesktopNotices> CreateDesktopNotices(std::function<bool(const Text&)> open);

// More new reports than this within one burst become one notice with the count.
inline constexpr size_t kNoticesOneByOne = 3;

// Hears the monitor's events on the window thread and turns the reports a
// pass found (those pushed; a report a filter kept back is not news) into
// notices: up to kNoticesOneByOne one by one, more as one notice with the
// count.  A pass's reports are told when it ends, or after `holdMs` of a
// long pass.  A target failing for an hour, or working again, is told at once.
// In the quiet hours (`quietEnd` gives when the range holding a time ends,
// 0 outside it) both wait and come at the range's end, the reports as one burst.
class DealNotices : public MonitorObserver {
public:
    DealNotices(std::function<void(const DesktopNotice&)> show, std::function<int64_t()> clock,
                int64_t holdMs = 2000, std::function<int64_t(int64_t)> quietEnd = {});

    void OnEvent(const MonitorEvent& event) override;
    // Once a second.
    void Tick();

    static DesktopNotice NoticeOf(const FeedItem& item);

private:
    void Flush();
    void FlushChannels();

    std::function<void(const DesktopNotice&)> show_;
    std::function<int64_t()> clock_;
    int64_t holdMs_;
    std::function<int64_t(int64_t)> quietEnd_;
    bool Quiet() const;

    std::vector<FeedItem> pending_;
    std::vector<DesktopNotice> channels_;  // held in the quiet hours
    int64_t firstMs_ = 0;
};

}  // namespace pelko
