/*
 * Reads section "Services" of config.ini into the service bases and the time limits.
 * ReadServiceSection asks ReadConfigValues for one fixed list of keys (FeedBase, the caller's base
 * keys, then the three limit keys) and takes the values back by position in that same order. Each
 * limit goes through LimitFromText, and Services::Base later looks up the bases it stored.
 */
#include "config/services.h"

#include <cstdint>

#include "config/config_file.h"

namespace pelko {

namespace {

// Each limit key paired with the field it sets, so that building the key list and assigning the
// values walk the same order.
constexpr std::pair<const char*, std::chrono::milliseconds TransportLimits::*> kLimits[] = {
    {"ConnectTimeoutMs", &TransportLimits::connect},
    {"IdleTimeoutMs", &TransportLimits::idle},
    {"TotalTimeoutMs", &TransportLimits::total},
};

// The paths that follow a base begin with "/".
Text WithoutTrailingSlash(Text base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

Text Services::Base(const ServiceBase& base) const {
    const auto set = bases.find(std::string_view(base.setting));
    return set != bases.end() ? set->second : Text(base.builtIn);
}

// Each digit is capped as it is added, so a long string cannot overflow: "99999999999" gives
// 2147483647 ms. "000" adds up to 0 and so gives `builtIn`.
std::chrono::milliseconds LimitFromText(const Text& value, std::chrono::milliseconds builtIn) {
    // Both backends take the limit as a 32-bit count.
    constexpr int64_t kMax = INT32_MAX;
    const Text digits = TrimText(value);
    if (digits.empty()) return builtIn;
    int64_t ms = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return builtIn;
        ms = ms * 10 + (c - '0');
        if (ms > kMax) ms = kMax;
    }
    return ms > 0 ? std::chrono::milliseconds(ms) : builtIn;
}

bool ReadServiceSection(const Text& configPath, const std::vector<Text>& baseKeys, Services& services,
                        TransportLimits& limits) {
    // The order here must match the reads by `i` below: FeedBase, then each base key, then the
    // limits.
    std::vector<Text> keys{"FeedBase"};
    keys.insert(keys.end(), baseKeys.begin(), baseKeys.end());
    for (const auto& [key, member] : kLimits) keys.push_back(key);
    const ConfigValues read = ReadConfigValues(configPath, "Services", keys);
    if (read.state != ConfigState::Read) return false;
    Services readServices;
    size_t i = 0;
    const Text feed = WithoutTrailingSlash(read.values[i++].value_or(Text()));
    // "/" alone trims to empty, so it gives the built-in feed base, just as a missing key does.
    readServices.feed = WithoutTrailingSlash(feed.empty() ? readServices.feed : feed);
    for (const Text& key : baseKeys) {
        const Text value = WithoutTrailingSlash(read.values[i++].value_or(Text()));
        if (!value.empty()) readServices.bases[key] = value;
    }
    // A missing or spoilt limit falls back to the default TransportLimits, not to the value
    // `limits` held before.
    const TransportLimits builtIn;
    for (const auto& [key, member] : kLimits)
        limits.*member = LimitFromText(read.values[i++].value_or(Text()), builtIn.*member);
    // Nothing is written until the file has been read, so a false return leaves both outputs
    // untouched.
    services = std::move(readServices);
    return true;
}

}  // namespace pelko
