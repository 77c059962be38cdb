// Delivering the outbox: which entries may go now, in what order, how often
// a service is asked, what a refusal costs, and when several reports go as
// one digest.
//
// - Each service takes its deliveries in the order the reports were found.
//   A refusal of the channel (no answer, a server error, a wrong token, a
//   security setting, a throttle, the day's quota) holds every delivery of
//   that service; a refusal of one message lets that report wait on its own
//   back-off while those behind it go on.
// - A failed delivery is tried again at the next pass, then after 1, 2, 4, …
//   minutes, at most an hour apart; a changed token or key makes it due at
//   the next pass.  A service that failed is not asked again in the same pass.
// - A delivery not accepted 24 hours after its report was found is given up.
// - DingTalk gets at most 20 messages per token in any minute; its "too many
//   messages" answer holds that token for ten minutes.  ServerChan's answer
//   that the day's quota is used up holds that key until China's midnight,
//   its HTTP 429 for 24 hours.
// - When more reports are due for a service than it should take one by one
//   now (DingTalk: what is left of its minute; ServerChan: two), they go as
//   digests of several reports each.
#pragma once

#include <cstdint>
#include <vector>

#include "config/limits.h"
#include "monitor/observer.h"
#include "monitor/outbox.h"

namespace pelko {

// The push settings of a run: the tokens, the secret and the key.
struct PushSettings {
    Text dingTalkToken, dingTalkSecret, serverChanKey;
    bool any() const { return !TrimText(dingTalkToken).empty() || !TrimText(serverChanKey).empty(); }
};

inline constexpr int64_t kGiveUpAfterMs = 24LL * 3600 * 1000;
inline constexpr int64_t kMaxBackoffMs = 3600LL * 1000;
inline constexpr int kDingTalkPerMinute = 20;

// Unix time in milliseconds.
int64_t WallClockMs();
// When the try after `tries` failed ones is due; 0 for the next pass.
int64_t RetryAt(int tries, int64_t nowMs);

enum class RoundKind {
    Pass,  // every delivery that is due, those waiting for the next pass too
    Wait,  // during the pause: only those whose own time has come
};

// The deliveries of one run: its outbox, and which services failed in the
// current pass.  Events go to `observer`.
class Deliveries {
public:
    Deliveries(Outbox& outbox, MonitorObserver& observer) : outbox_(outbox), observer_(observer) {}

    // Queues one new report for every service that is set; gives those services.
    std::vector<PushTarget> Queue(const FeedItem& item, const PushSettings& settings, int64_t nowMs);
    // Starts a pass: services that failed in the last one may be asked again.
    void BeginPass();
    // Delivers what is due, service by service in report order; stops early
    // once `limits.stop` is stopped.  Returns the number accepted.
    int DeliverDue(RoundKind kind, const PushSettings& settings, const TransportLimits& limits);
    // The Unix ms at which the pause should next deliver, -1 when nothing waits
    // for a time of its own.
    int64_t NextTimedDelivery(const PushSettings& settings);
    int Waiting() const { return static_cast<int>(outbox_.entries().size()); }

private:
    struct Sent {
        int accepted = 0;
        bool channelRefused = false;  // nothing more goes to the service in this round
    };
    void GiveUpExpired(int64_t nowMs);
    int DeliverChannel(PushTarget target, RoundKind kind, const PushSettings& settings,
                       const TransportLimits& limits);
    std::vector<std::vector<int64_t>> Plan(PushTarget target, const std::vector<int64_t>& due,
                                           const PaceRecord& pace, int64_t nowMs);
    Sent SendGroup(PushTarget target, const std::vector<int64_t>& group, RoundKind kind, const PushSettings& settings,
                   const Text& print, PaceRecord& pace, const TransportLimits& limits);
    bool PacedOut(PushTarget target, const Text& print, PaceRecord& pace, int64_t nowMs);
    void Saved();

    Outbox& outbox_;
    MonitorObserver& observer_;
    bool failedThisPass_[2] = {false, false};
};

}  // namespace pelko
