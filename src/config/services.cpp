#include "config/services.h"

#include <cstdint>

#include "config/config_file.h"

namespace pelko {

namespace {

// Each base's key in section "Services".
constexpr std::pair<const char*, Text Services::*> kBases[] = {
    {"FeedBase", &Services::feed},         {"DingTalkBase", &Services::dingTalk},
    {"ServerChanBase", &Services::serverChan}, {"ServerChan3Base", &Services::serverChan3},
    {"WeComBase", &Services::weCom},       {"FeishuBase", &Services::feishu},
    {"PushPlusBase", &Services::pushPlus}, {"BarkBase", &Services::bark},
    {"TelegramBase", &Services::telegram}, {"NtfyBase", &Services::ntfy},
};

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

bool ReadServiceSection(const Text& configPath, Services& services, TransportLimits& limits) {
    std::vector<Text> keys;
    for (const auto& [key, member] : kBases) keys.push_back(key);
    for (const auto& [key, member] : kLimits) keys.push_back(key);
    const ConfigValues read = ReadConfigValues(configPath, "Services", keys);
    if (read.state != ConfigState::Read) return false;
    Services readServices;
    size_t i = 0;
    for (const auto& [key, member] : kBases) {
        const Text value = WithoutTrailingSlash(read.values[i++].value_or(Text()));
        if (!value.empty()) readServices.*member = value;
        else readServices.*member = WithoutTrailingSlash(readServices.*member);
    }
    const TransportLimits builtIn;
    for (const auto& [key, member] : kLimits)
        limits.*member = LimitFromText(read.values[i++].value_or(Text()), builtIn.*member);
    services = std::move(readServices);
    return true;
}

}  // namespace pelko
