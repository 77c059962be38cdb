// List-API answers for tests, written as the service writes them: UTF-8 JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "monitor/feed_item.h"

namespace pelko::testing {

// The char8_t literal's bytes are read as char, so the UTF-8 bytes go into a std::string
// unchanged.
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Mall, id and referrals start empty and the other fields have sample values, so a test sets only
// the fields it checks.
struct Row {
    std::string mall, id, referrals, title = U8(u8"标题"), url = "https://deal.example/p/1", subtitle = "9.9",
                                     pic = "https://img.example/1.jpg";
    long long publish = 1600000000;
    std::string price = "1";
};

inline std::string FeedAnswer(const std::vector<Row>& rows) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Row& r : rows) {
        const FeedItem item{.article_mall = r.mall,
                            .article_url = r.url,
                            .article_subtitle = r.subtitle,
                            .article_title = r.title,
                            .article_referrals = r.referrals,
                            .article_pic = r.pic,
                            .article_price = r.price,
                            .article_id = r.id};
        nlohmann::ordered_json row;
        // Each field in kFeedFields is written under its name from the item's member, read through
        // the pointer to member; ordered_json keeps the table's order.
        for (const FeedField& f : kFeedFields) row[f.name] = item.*f.member;
        // The list gives the time as a number of seconds.
        row[FeedFieldName(&FeedItem::publish_date_lt)] = r.publish;
        list.push_back(std::move(row));
    }
    // The wrapper a successful answer has: error_code 0 and the rows under data.rows, dumped as
    // compact UTF-8 text.
    return nlohmann::ordered_json{{"error_code", 0}, {"data", {{"rows", list}}}}.dump();
}

}  // namespace pelko::testing
