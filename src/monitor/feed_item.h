// One deal report, as the list API gives it and the messages show it, and
// the one table of its fields that the feed reader, the outbox, the messages
// and the tests all walk.
#pragma once

#include <vector>

#include "textutil/text.h"

namespace pelko {

struct FeedItem {
    Text article_mall;
    Text article_url;
    Text article_subtitle;
    Text article_title;
    Text article_referrals;
    Text publish_date_lt;  // already local time text
    Text article_pic;
    Text article_price;
    Text article_id;
};

using FeedItemList = std::vector<FeedItem>;

struct FeedField {
    const char* name;  // in the list API's rows and in the outbox
    Text FeedItem::*member;
};

// In the order the list API writes them.
inline constexpr FeedField kFeedFields[] = {
    {"article_mall", &FeedItem::article_mall},
    {"article_url", &FeedItem::article_url},
    {"article_subtitle", &FeedItem::article_subtitle},
    {"article_title", &FeedItem::article_title},
    {"article_referrals", &FeedItem::article_referrals},
    {"publish_date_lt", &FeedItem::publish_date_lt},
    {"article_pic", &FeedItem::article_pic},
    {"article_price", &FeedItem::article_price},
    {"article_id", &FeedItem::article_id},
};

// The name the list API and the outbox give a member of FeedItem.
constexpr const char* FeedFieldName(Text FeedItem::*member) {
    for (const FeedField& f : kFeedFields)
        if (f.member == member) return f.name;
    return "";
}

}  // namespace pelko
