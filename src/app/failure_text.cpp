#include "app/failure_text.h"

#include "config/services.h"
#include "notify/push.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

bool Has(const Text& text, const char* part) { return FindText(text, part, {}, 1) > 0; }

struct Explanation {
    const char* part;  // found in the reason (ASCII case folded)
    bool listOnly;     // for the list API's failures only
    const char* text;  // "%h" stands for the host
};

// The first match wins.  The push services' own refusals are known to their
// kinds (RefusalAdvice and a kind's deniedAdvice), which are asked first.
constexpr Explanation kExplanations[] = {
    {"resolve", false, "找不到服务器 %h: 请检查网络连接和 DNS"},
    {"connect", false, "连不上 %h: 请检查网络、代理或防火墙"},
    {"no answer", false, "%h 没有回答: 请检查网络、代理或防火墙, 稍后会自动重试"},
    {"timeout", false, "%h 回答太慢: 网络慢或服务忙, 稍后会自动重试"},
    {"timed out", false, "%h 回答太慢: 网络慢或服务忙, 稍后会自动重试"},
    {"no data for", false, "%h 回答太慢: 网络慢或服务忙, 稍后会自动重试"},
    {"SSL", false, "与 %h 的安全连接失败: 请检查电脑的时间和代理设置"},
    {"certificate", false, "与 %h 的安全连接失败: 请检查电脑的时间和代理设置"},
    {"HTTP 5", false, "%h 出错了: 服务暂时有问题, 稍后会自动重试"},
    {"HTTP 429", false, "%h 嫌请求太多: 请把间隔调大一些"},
    {"HTTP 4", false, "%h 拒绝了请求: 请检查地址和设置"},
    {"not JSON", false, "%h 的回答不是预期的内容: 可能被网络拦截, 或服务在维护, 稍后会自动重试"},
    {"error_code", true, "爆料列表报错: 请检查这个关键词, 稍后会自动重试"},
    {"no data.rows", true, "爆料列表的回答里没有列表: 服务可能改了格式"},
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

Text ServiceHost(FailedService service, const Services& services) {
    if (!service) return HostOf(services.feed);
    const TargetKindInfo& kind = KindInfo(*service);
    // A kind without a base of its own is always the user's server, named by the line.
    return kind.home ? HostOf(kind.home(services, {})) : Text();
}

Text TargetHost(const PushTarget& target, const Services& services) {
    return target.host.empty() ? ServiceHost(target.kind, services) : HostOf(target.host);
}

Text ExplainFailure(FailedService service, const Text& reason, const Text& host) {
    if (IsCancelled(reason)) return "因停止而中断, 下次开始时重发";
    if (service) {
        const Text advice = RefusalAdvice(*service, reason);
        if (!advice.empty()) return advice + " (" + reason + ")";
        const char* denied = KindInfo(*service).deniedAdvice;
        if (denied && (Has(reason, "HTTP 401") || Has(reason, "HTTP 403"))) return Text(denied) + " (" + reason + ")";
    }
    for (const Explanation& e : kExplanations) {
        if (e.listOnly && service) continue;
        if (!Has(reason, e.part)) continue;
        const Text shown = host.empty() ? Text("服务器") : host;
        return ReplaceText(e.text, "%h", shown) + " (" + reason + ")";
    }
    return reason;
}

}  // namespace pelko
