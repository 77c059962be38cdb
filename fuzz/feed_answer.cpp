// The list API's answer, from the bytes on the wire to FeedItem records.
#include "config/services.h"
#include "fuzz_support.h"
#include "http/transport.h"
#include "monitor/feed.h"

namespace {

class AnswerTransport : public pelko::Transport {
public:
    pelko::TransportResponse Execute(const pelko::TransportRequest&, const pelko::TransportLimits&,
                                     const pelko::StopToken*) override {
        pelko::TransportResponse response;
        response.sent = true;
        response.rawHeaders = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
        response.body = pelko::Bytes(answer);
        return response;
    }
    std::string answer;
};

AnswerTransport transport;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    transport.answer.assign(reinterpret_cast<const char*>(data), size);
    pelko::FeedItemList items(1);
    items[0].article_id = "kept";
    // As a pass asks a keyword: prepared, exchanged, read.
    const pelko::PreparedVisit visit =
        pelko::PrepareFeedQuery(pelko::Services().feed, "鼠标", "20", {}, {.transport = &transport});
    const pelko::FeedResult result = pelko::ReadFeedAnswer(visit, pelko::ExchangeVisit(visit), "20", items);
    if (result.failed() || result.rows == 0) {
        // Nothing usable: the caller's list stays as it was.
        FUZZ_CHECK(items.size() == 1 && items[0].article_id == "kept");
    } else {
        FUZZ_CHECK(static_cast<int>(items.size()) == result.rows);
    }
    return 0;
}
