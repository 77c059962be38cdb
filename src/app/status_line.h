// The window's status line: what monitoring did last, what it waits for and
// what went wrong, in at most two short lines.  It runs on the window thread;
// the monitor's events reach it there, and it hands every new text to `show`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/hosts.h"
#include "monitor/observer.h"
#include "textutil/text.h"

namespace pelko {

// What fits one line of the window, counted in half-width columns (a
// double-byte character takes two).
inline constexpr int kStatusColumns = 54;

// `text` on one line (see OneLineText), cut to `columns`, ending in "…" when
// cut; never splits a character.
Text FitColumns(const Text& text, int columns);

class StatusLine : public MonitorObserver {
public:
    // `intervalBox` reads the pause box when a pass ends (for the countdown);
    // `clock` gives Unix milliseconds.
    StatusLine(std::function<void(const Text&)> show, std::function<Text()> intervalBox,
               std::function<int64_t()> clock);

    // Monitoring started (true) or stopped (false).
    void SetMonitoring(bool monitoring);
    // Once a second: the countdown moves on.
    void Tick();
    // A word on what the user just did (settings saved, 重新推送): shown in
    // place of an older test push's answers until the next pass or test
    // push, and kept whole, with its time, in the details.
    void Note(const Text& text);
    // What the run just started takes otherwise than the boxes say (a pause
    // that is none): among the second line's pieces, and in the details,
    // until the next start.
    void SetRunNote(const Text& text);
    // No config.ini yet: the idle line says what to fill in.
    void SetFirstStart(bool firstStart);
    void OnTestPushStarted();
    void OnTestPushDone(const std::vector<TestPushAnswer>& answers);

    Text Current() const;
    // The whole text of what went wrong lately, one line each, for the
    // details view: every keyword that failed in the last pass, each
    // service's last failure, the test push's answers; none cut.
    Text Details() const;
    // Nothing failed lately: the details hold no warning.
    bool AllWell() const;
    // Where the services are reached, as the front read them: the hosts
    // that failures name.
    void SetServices(Services services) { services_ = std::move(services); }

    // The monitor's events, on the window thread.
    void OnEvent(const MonitorEvent& event) override;

    void OnPassStart(const TextArray& keywords);
    void OnNoPushTarget();
    void OnKeywordFailed(const Text& keyword, const Failure& reason);
    void OnReadBack(const event::ReadBack& readBack);
    void OnDeliveryFailed(const DeliveryEvent& delivery);
    void OnLateDelivery(const DeliveryEvent& delivery);
    void OnGiveUp(const DeliveryEvent& delivery);
    void OnHeld(const PushTarget& target, const Failure& reason, int64_t untilMs);
    void OnQuiet(int64_t untilMs);
    void OnPassDone(const PassSummary& summary);
    void OnOutboxChanged(int waiting);

private:
    Text FirstLine() const;
    Text SecondLine() const;
    void Update();

    std::function<void(const Text&)> show_;
    std::function<Text()> intervalBox_;
    std::function<int64_t()> clock_;
    Text shown_;

    bool monitoring_ = false, inPass_ = false, noTarget_ = false;
    std::optional<PassSummary> last_;
    int64_t lastDoneMs_ = 0, nextPassMs_ = 0;
    int waiting_ = 0;
    Text Explain(FailedService service, const Failure& reason) const;
    Text Explain(const PushTarget& target, const Failure& reason) const;

    Services services_;
    Text keywordFailure_, passKeywordFailure_;  // the last pass's, the running one's
    TextArray keywordFailures_, passKeywordFailures_;  // all of them, for the details
    std::map<PushTarget, Text> serviceFailure_;
    // Keywords whose older reports a pass could not read: reports missed,
    // so said until the run ends, the latest for each keyword.
    std::map<Text, Text> readBackCut_;
    int64_t quietUntilMs_ = 0;  // the quiet hours hold targets until then: said, but no failure
    // Targets refusing every message for an hour: kept across passes and
    // runs until the target takes a message again.
    std::map<PushTarget, Text> failingChannel_;
    Text note_;
    TextArray notes_;     // the latest notes whole, with their times, for the details
    Text runNote_;
    bool firstStart_ = false;
    bool testPushOnLine_ = false;  // no note came after the test push
    TextArray testPush_;  // the test push's lines, while they are news
    Text testPushSummary_;  // how many answered how, when more than two did
    int testPushFailures_ = 0;
    Text trouble_;        // a file that cannot be kept: stays until the run ends
    TextArray damage_;    // damaged journals found by this run, for the details
};

// With PELKO_STATUS_LOG set to a file name, every status text is appended
// to that file as one UTF-8 line (its two lines joined by " | "), for tests
// and for a user who wants a record; otherwise empty.
std::function<void(const Text&)> StatusLogFromEnvironment();

}  // namespace pelko
