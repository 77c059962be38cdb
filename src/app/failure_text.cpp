#include "app/failure_text.h"

#include "config/services.h"
#include "notify/push.h"

namespace pelko {

namespace {

bool Has(const Text& text, const char* part) { return FindText(text, part, {}, 1) > 0; }

struct Explanation {
    const char* part;       // found in the reason (ASCII case folded)
    FailedService only;     // the service it applies to ...
    bool anyService;        // ... unless any
    const char* text;       // "%h" stands for the host
};

// The first match wins.  The push services' own refusals are known to
// RefusalAdvice (notify/push.h), which is asked first.
constexpr Explanation kExplanations[] = {
    {"HTTP 401", FailedService::ServerChan, false, "Server酱不认这个 SendKey: 请检查“Server酱”框"},
    {"HTTP 403", FailedService::ServerChan, false, "Server酱不认这个 SendKey: 请检查“Server酱”框"},
    {"resolve", FailedService::List, true, "找不到服务器 %h: 请检查网络连接和 DNS"},
    {"connect", FailedService::List, true, "连不上 %h: 请检查网络、代理或防火墙"},
    {"no answer", FailedService::List, true, "%h 没有回答: 请检查网络、代理或防火墙, 稍后会自动重试"},
    {"timeout", FailedService::List, true, "%h 回答太慢: 网络慢或服务忙, 稍后会自动重试"},
    {"timed out", FailedService::List, true, "%h 回答太慢: 网络慢或服务忙, 稍后会自动重试"},
    {"no data for", FailedService::List, true, "%h 回答太慢: 网络慢或服务忙, 稍后会自动重试"},
    {"SSL", FailedService::List, true, "与 %h 的安全连接失败: 请检查电脑的时间和代理设置"},
    {"certificate", FailedService::List, true, "与 %h 的安全连接失败: 请检查电脑的时间和代理设置"},
    {"HTTP 5", FailedService::List, true, "%h 出错了: 服务暂时有问题, 稍后会自动重试"},
    {"HTTP 429", FailedService::List, true, "%h 嫌请求太多: 请把间隔调大一些"},
    {"HTTP 4", FailedService::List, true, "%h 拒绝了请求: 请检查地址和设置"},
    {"not JSON", FailedService::List, true, "%h 的回答不是预期的内容: 可能被网络拦截, 或服务在维护, 稍后会自动重试"},
    {"error_code", FailedService::List, false, "爆料列表报错: 请检查这个关键词, 稍后会自动重试"},
    {"no data.rows", FailedService::List, false, "爆料列表的回答里没有列表: 服务可能改了格式"},
};

}  // namespace

Text HostOf(const Text& base) {
    Text rest = base;
    const size_t scheme = rest.find("://");
    if (scheme != Text::npos) rest = rest.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const size_t at = rest.rfind('@');
    if (at != Text::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

bool IsCancelled(const Text& reason) { return TrimText(reason) == "cancelled"; }

FailedService ServiceOf(TargetKind kind) { return static_cast<FailedService>(static_cast<int>(kind) + 1); }

Text ServiceHost(FailedService service) {
    switch (service) {
        case FailedService::List: return HostOf(FeedBase());
        case FailedService::DingTalk: return HostOf(DingTalkBase());
        case FailedService::ServerChan: return HostOf(ServerChanBase());
        case FailedService::WeCom: return HostOf(WeComBase());
        case FailedService::Feishu: return HostOf(FeishuBase());
        case FailedService::PushPlus: return HostOf(PushPlusBase());
        case FailedService::Bark: return HostOf(BarkBase());
        case FailedService::Telegram: return HostOf(TelegramBase());
        case FailedService::Ntfy: return HostOf(NtfyBase());
        case FailedService::Gotify: return {};  // always the user's own server, named by the line
    }
    return {};
}

Text TargetHost(const PushTarget& target) {
    return target.host.empty() ? ServiceHost(ServiceOf(target.kind)) : HostOf(target.host);
}

Text ExplainFailure(FailedService service, const Text& reason, const Text& host) {
    if (IsCancelled(reason)) return "因停止而中断, 下次开始时重发";
    if (service != FailedService::List) {
        const TargetKind kind = static_cast<TargetKind>(static_cast<int>(service) - 1);
        const Text advice = RefusalAdvice(kind, reason);
        if (!advice.empty()) return advice + " (" + reason + ")";
    }
    for (const Explanation& e : kExplanations) {
        if (!e.anyService && e.only != service) continue;
        if (!Has(reason, e.part)) continue;
        const Text shown = host.empty() ? Text("服务器") : host;
        return ReplaceText(e.text, "%h", shown) + " (" + reason + ")";
    }
    return reason;
}

}  // namespace pelko
