#include "app/hosts.h"

#include "notify/target_kind.h"

namespace pelko {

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

Text ServiceHost(FailedService service, const Services& services) {
    if (!service) return HostOf(services.feed);
    // A kind without a base of its own is always the user's server, named by the line.
    const Text home = HomeOf(*service, services);
    return home.empty() ? Text() : HostOf(home);
}

Text TargetHost(const PushTarget& target, const Services& services) {
    return target.host.empty() ? ServiceHost(target.kind, services) : HostOf(target.host);
}

}  // namespace pelko
