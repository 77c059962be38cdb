// The list of reports found, as the window shows it: newest first, with the
// time found, the keyword, shop, title, price and where each push target
// stands.  It starts from the history file and follows the monitor's events
// on the window thread; the monitor itself keeps the file.
#pragma once

#include <functional>

#include "app/window.h"
#include "config/services.h"
#include "monitor/history.h"

namespace pelko {

// One row's texts, in the columns of DealListColumns(); a failure names
// the host of its target in `services` (a line's own, if it has one).
TextArray DealRow(const HistoryEntry& entry, const Services& services);
// A target's cell: its state, and what failed for a delivery that waits or
// was given up, in words to act on ("待发: sctapi.ftqq.com 出错了: …").
Text TargetCell(const HistoryEntry& entry, const PushTarget& target, const Services& services);
// The lines of 更多推送, each with its state: those still owed first.
Text MoreCell(const HistoryEntry& entry, const Services& services);

class DealList : public MonitorObserver {
public:
    // `open` hands a link to the browser (OpenLink); `clock` gives Unix ms.
    DealList(Window& window, std::function<bool(const Text&)> open, std::function<int64_t()> clock,
             Text path);

    // Reads the history file and shows it.
    void Load();
    // Where the services are reached, as the front read them: the hosts
    // that failures name.
    void SetServices(Services services);
    // Window thread: the monitor's events.  The rows are shown by Show.
    void OnEvent(const MonitorEvent& event) override;
    // Shows the rows when they changed since the last call.
    void Show();
    // Row `row` (0: the newest) double-clicked or Entered: its link opens.
    // False when there is no such row or its link cannot be opened; the
    // user is then shown the link to open by hand.
    bool Open(size_t row);

    // Row `row` (0: the newest): its report and where its pushes stand; nullptr when there is none.
    const HistoryEntry* Row(size_t row) const;

    const History& history() const { return history_; }

private:
    Window& window_;
    std::function<bool(const Text&)> open_;
    std::function<int64_t()> clock_;
    History history_;
    Services services_;
    bool changed_ = true;
};

}  // namespace pelko
