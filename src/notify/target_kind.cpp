/*
 * Builds the table of push service kinds from the rows that notify/kind_list.h names, and answers
 * lookups by value, by key or for the settings. It sends a request to one target and leaves the
 * answer's meaning to the kind's row. SendToTarget picks the row's single, digest or plain
 * builder, then Send posts the result on its own origin only, refuses redirects and masks every
 * form of the credentials in the reason. The target_parts helpers are what rows use to build
 * requests (JSON, Markdown and HTML escaping, URL splitting, digests) and to read answers (codes,
 * refusal tests).
 */
#include "notify/target_kind.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <iterator>

#include "http/redirects.h"
#include "http/url.h"
#include "http/web_visit.h"
#include "notify/addressing.h"
#include "notify/kind_list.h"
#include "json/json_document.h"
#include "textutil/codepage.h"
#include "textutil/utf8.h"

namespace pelko {

// One per file in notify/targets/.
#define PELKO_KIND_ROW(name) extern const TargetKindInfo k##name##Kind;
// Declares each kind's row, which is defined in its own file, so the table below can take its
// address.
PELKO_TARGET_KINDS(PELKO_KIND_ROW)
#undef PELKO_KIND_ROW

namespace {

// The rows in the order of notify/kind_list.h.
#define PELKO_KIND_ROW(name) &k##name##Kind,
// Pointers only: the rows are copied into the table on first use, not here.
const TargetKindInfo* const kRows[] = {PELKO_TARGET_KINDS(PELKO_KIND_ROW)};
#undef PELKO_KIND_ROW

// A kind's value is its place in the list, and TargetKind names only the
// two with a box of their own: those must be the list's first two lines.
#define PELKO_KIND_NAME(name) std::string_view(#name),
constexpr std::string_view kNames[] = {PELKO_TARGET_KINDS(PELKO_KIND_NAME)};
#undef PELKO_KIND_NAME
// Compares names at compile time, so a reordered kind_list.h stops the build instead of giving the
// boxes the wrong rows.
static_assert(kNames[static_cast<size_t>(TargetKind::DingTalk)] == "DingTalk" &&
                  kNames[static_cast<size_t>(TargetKind::ServerChan)] == "ServerChan",
              "notify/kind_list.h must begin with DingTalk, then ServerChan");

// Rows are copied so that each copy's kind can be set from its place; a row's own definition does
// not carry its value.
struct Table {
    // Each row with the kind of its place.  Made on first use, after every
    // file's row.
    TargetKindInfo rows[std::size(kRows)];
    // Points into rows; TargetKinds hands out this array, so the pointers stay valid as long as
    // the static table lives.
    const TargetKindInfo* order[std::size(kRows)];

    Table() {
        for (size_t i = 0; i < std::size(kRows); ++i) {
            rows[i] = *kRows[i];
            // The value is the index: the eleventh line of the list, Webhook, gets kind 10.
            rows[i].kind = static_cast<TargetKind>(i);
            order[i] = &rows[i];
        }
    }
};

const Table& TheTable() {
    // Built once, on the first call; every later call returns the same table.
    static const Table table;
    return table;
}

}  // namespace

std::span<const TargetKindInfo* const> TargetKinds() { return TheTable().order; }

// Linear search in list order. The first row whose key matches wins, and a key no row has gives
// nullopt.
Opt<TargetKind> KindOfKey(std::string_view key) {
    for (const TargetKindInfo* info : TargetKinds())
        if (key == info->key) return info->kind;
    return std::nullopt;
}

const TargetKindInfo& KindInfo(TargetKind kind) {
    // A kind's value is its place in the table.
    const auto at = static_cast<size_t>(kind);
    // A value outside the table aborts rather than reading past the end of it.
    if (at < TargetKinds().size()) return *TargetKinds()[at];
    std::abort();
}

// The settings of every base of every kind, in table order and then base order; a setting shared
// by two bases appears twice.
std::vector<Text> ServiceSettingKeys() {
    std::vector<Text> keys;
    for (const TargetKindInfo* info : TargetKinds())
        for (const ServiceBase& base : info->bases) keys.push_back(base.setting);
    return keys;
}

Text TargetName(const PushTarget& target, Language language) {
    const TargetKindInfo& kind = KindInfo(target.kind);
    // Chinese output, or a kind with no English name, gives the label, or the kind's name when
    // there is no label.
    if (language != Language::English || !kind.nameEn) return target.label.empty() ? Text(kind.name) : target.label;
    if (target.label.empty()) return kind.nameEn;
    // A line's label starts with its kind's name.
    const Text name = Text(kind.name) + " ";
    // A label starting with the kind's name and a space has that name swapped for the English one.
    // substr starts at the space, so it is kept: name N and label "N ab…" give nameEn + " ab…".
    return TextStartsWith(target.label, name) ? kind.nameEn + target.label.substr(name.size() - 1) : target.label;
}

namespace {

// The host a redirect answer points to, as the user may be told it.
Text RedirectedTo(const Text& url, const Text& rawHeaders) {
    const Text location = HeaderValue(rawHeaders, "Location");
    // The Location is resolved against the request address, so a relative redirect names the
    // request's own host.
    const Text host = UrlHost(ResolveReference(url, location), false, true);
    return host.empty() ? Text("an address that is not http(s)") : host;
}

Failure RedirectNotFollowed(int status, const Text& url, const Text& rawHeaders) {
    // The cause is Redirect, and the status is kept so that HasStatus-style tests and the advice
    // can still see it.
    Failure f = FailureOf(Failure::Cause::Redirect, HttpStatusText(status) + " redirect to " + RedirectedTo(url, rawHeaders) +
                                                         ", not followed: a push goes to its own host only");
    f.status = status;
    return f;
}

// Adds up to four forms of the credential, skipping any already present: as typed, converted to
// UTF-8, and two percent-encodings. An empty credential adds nothing.
void AddForms(std::vector<Text>& forms, const Text& credential) {
    if (credential.empty()) return;
    for (const Text& form : {credential, AnsiToUtf8(credential), UrlEncode(credential, true),
                             UrlEncode(credential, true, true)})
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
}

// An address that is a secret as a whole (a webhook's) holds its secret in
// the parts after its host, which a service may echo one by one: each part
// long enough to be a key is masked on its own too.
void AddAddressParts(std::vector<std::pair<Text, Text>>& masks, const Text& credential) {
    // Without a scheme there is no host to skip, so nothing is added.
    const size_t scheme = credential.find("://");
    if (scheme == Text::npos) return;
    const size_t path = credential.find_first_of("/?#", scheme + 3);
    if (path == Text::npos) return;
    constexpr size_t kShortestKey = 8;
    size_t start = path;
    for (size_t end = start; end <= credential.size(); ++end) {
        if (end < credential.size() && std::strchr("/?#&=", credential[end]) == nullptr) continue;
        const Text part = credential.substr(start, end - start);
        if (part.size() >= kShortestKey) {
            std::vector<Text> forms;
            AddForms(forms, part);
            // Every form of the part maps to the mask of the part itself, not of the whole
            // address.
            for (const Text& form : forms) masks.emplace_back(form, MaskSecret(part));
        }
        start = end + 1;
    }
}

}  // namespace

// Both the token and the secret of each target are collected, trimmed and as typed, each in all
// its forms. Every form maps to the mask of the raw credential, so echoes of any form look alike.
Text MaskCredentials(const Text& text, std::span<const TargetAddress> targets) {
    // A start masks every waiting delivery's reason, and most have none.
    if (text.empty()) return text;
    std::vector<std::pair<Text, Text>> masks;  // form -> what stands for it
    for (const TargetAddress& to : targets) {
        for (const Text* credential : {&to.token, &to.secret}) {
            std::vector<Text> forms;
            AddForms(forms, target_parts::Trimmed(*credential));
            AddForms(forms, *credential);
            for (const Text& form : forms) masks.emplace_back(form, MaskSecret(*credential));
            AddAddressParts(masks, *credential);
        }
    }
    // The longest first: a token that holds another is masked whole.
    std::stable_sort(masks.begin(), masks.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    Text out = text;
    // Each search resumes after the inserted mask, so a mask that contains its own form is not
    // rewritten in a loop.
    for (const auto& [form, mask] : masks) {
        // Byte for byte: the echo may sit anywhere, even across a character
        // boundary of the surrounding text.
        for (size_t at = out.find(form); at != Text::npos; at = out.find(form, at + mask.size())) out.replace(at, form.size(), mask);
    }
    return out;
}

Failure MaskCredentials(Failure failure, std::span<const TargetAddress> targets) {
    // Only the three texts are masked; cause and status pass through unchanged.
    for (Text* said : {&failure.detail, &failure.message, &failure.code}) *said = MaskCredentials(*said, targets);
    return failure;
}

// A kind with no bases gets an empty home. Otherwise the row's home function, given the token,
// decides, and without one the first base's configured address is used.
Text HomeOf(TargetKind kind, const Services& services, const Text& token) {
    const TargetKindInfo& info = KindInfo(kind);
    if (info.bases.empty()) return {};
    return info.home ? info.home(services, token) : services.Base(info.bases.front());
}

TargetAddress Reached(TargetAddress to, const Services& services) {
    // A base the caller already set is kept.
    if (to.base.empty()) to.base = HomeOf(to.target.kind, services, to.token);
    return to;
}

namespace {

PushAnswer Send(const TargetAddress& to, const PushRequest& request, const TransportLimits& limits,
                const VisitRoute& route, std::span<const TargetAddress> others) {
    const TargetKindInfo& kind = KindInfo(to.target.kind);
    Text headers;
    Failure failure;
    // stayOnOrigin keeps the request on its own host; a redirect answer comes back here rather
    // than being followed.
    const Bytes body = WebVisit(request.url, {.method = HttpMethod::Post,
                                              .postText = request.body,
                                              .extraHeaders = request.headers,
                                              .returnedHeaders = &headers,
                                              .failure = &failure,
                                              .stayOnOrigin = true,
                                              .limits = &limits,
                                              .route = &route});
    const int status = StatusCodeOf(headers);
    // A redirect status refuses the channel before the row sees the body. Any other answer, failed
    // or not, is left for the row's answer function to judge.
    PushAnswer answer = IsRedirect(status) ? target_parts::Refused(PushAnswer::Kind::ChannelRefused,
                                                                   RedirectNotFollowed(status, request.url, headers))
                                           : kind.answer(headers, body, failure);
    // Masked first by this target's credentials, then by those of the others passed in, so an echo
    // of any of their tokens shows only its mask.
    answer.reason = MaskCredentials(MaskCredentials(std::move(answer.reason), std::span(&to, 1)), others);
    return answer;
}

}  // namespace

PushAnswer SendToTarget(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t nowMs,
                        const TransportLimits& limits, const VisitRoute& route,
                        std::span<const TargetAddress> others) {
    const TargetKindInfo& kind = KindInfo(to.target.kind);
    // Exactly one report uses the single form; any other count, zero included, uses the digest
    // form.
    return Send(to, reports.size() == 1 ? kind.single(to, reports[0], nowMs) : kind.digest(to, reports, nowMs), limits,
                route, others);
}

PushAnswer SendToTarget(const TargetAddress& to, const OwnMessage& message, int64_t nowMs,
                        const TransportLimits& limits, const VisitRoute& route,
                        std::span<const TargetAddress> others) {
    return Send(to, KindInfo(to.target.kind).plain(to, message, nowMs), limits, route, others);
}

size_t DigestCount(const TargetAddress& to, const std::vector<FeedItem>& reports) {
    const TargetKindInfo& kind = KindInfo(to.target.kind);
    size_t n = 1;
    // Grows greedily while the next report still fits. With digestMost 10, digestBytes 2000 and
    // sizes of 900, 1800 and 2400 for 2, 3 and 4 reports, n ends at 3. The result is at least 1,
    // even when one report alone is too big.
    while (n < reports.size() && n < kind.digestMost) {
        const std::vector<FeedItem> more(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(n + 1));
        // Without a measure function, a real digest is built with time 0, and only the size of its
        // body is used.
        const size_t size = kind.measure ? kind.measure(more) : kind.digest(to, more, 0).body.size();
        if (size > kind.digestBytes) break;
        ++n;
    }
    return n;
}

namespace target_parts {

namespace {

// An answer's body as JSON: UTF-8 as the services send it, code page 936 otherwise.
bool LoadAnswer(const Bytes& body, JsonDocument& document) {
    return IsValidUtf8(body) ? document.LoadUtf8(body) : document.Load(ToText(body));
}

// A member that is a number, a string or true/false, as text.
bool ReadScalar(JsonDocument& document, const char* name, Text& value) {
    const JsonType type = document.GetType(name);
    // Objects, arrays and null are rejected, so a code nested in an object does not count as read.
    // Numbers come back as text, so codes compare as strings such as "0".
    if (type != JsonType::Number && type != JsonType::String && type != JsonType::Boolean) return false;
    value = TrimText(document.GetText(name));
    return true;
}

}  // namespace

bool ReadJsonCode(const Bytes& body, const char* codeName, const char* messageName, Text& code, Text& message) {
    JsonDocument document;
    // False when the body is not JSON or the code member is missing or not a scalar; the message
    // is read without that check.
    if (!LoadAnswer(body, document) || !ReadScalar(document, codeName, code)) return false;
    message = document.GetText(messageName);
    return true;
}

// Tabs and line breaks become spaces, then the text is trimmed and cut on a character boundary.
// With max 5, "ab中文" cuts after 中 (4 bytes), because 文 would reach 6, and gives "ab中…".
Text OneLine(const Text& text, size_t max) {
    Text out;
    for (char c : text) out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    out = TrimText(out);
    if (out.size() > max) {
        size_t cut = 0;
        while (cut < out.size() && cut + CharWidthAt(out, cut) <= max) cut += CharWidthAt(out, cut);
        out = out.substr(0, cut) + "…";
    }
    return out;
}

PushAnswer Accepted() { return {PushAnswer::Kind::Accepted, {}}; }

PushAnswer Refused(PushAnswer::Kind kind, Failure reason, int64_t holdMs) {
    // Only detail and message are flattened; code and status are kept as given.
    reason.detail = OneLine(reason.detail);
    reason.message = OneLine(reason.message);
    return {kind, std::move(reason), holdMs};
}

PushAnswer NotUnderstood(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    // No headers means no HTTP answer at all: the transport's failure if it recorded one, else
    // NoAnswer.
    if (rawHeaders.empty())
        return Refused(PushAnswer::Kind::ChannelRefused,
                       failure.failed() ? failure : FailureOf(Failure::Cause::NoAnswer, "no answer"));
    const int status = StatusCodeOf(rawHeaders);
    if (status != 200) return Refused(PushAnswer::Kind::ChannelRefused, StatusFailure(status));
    // A 200 whose body could not be read keeps its first 60 bytes, on one line, for the user to
    // see.
    Failure unreadable = FailureOf(Failure::Cause::Unexpected, "unreadable answer: " + OneLine(ToText(body), 60));
    unreadable.status = status;
    return Refused(PushAnswer::Kind::ChannelRefused, std::move(unreadable));
}

bool IsRefusal(const Failure& reason, std::initializer_list<const char*> codes) {
    // Only a service refusal with one of the exact codes matches; a transport or status failure
    // never does.
    if (reason.cause != Failure::Cause::Refused) return false;
    for (const char* code : codes)
        if (reason.code == code) return true;
    return false;
}

bool HasStatus(const Failure& reason, std::initializer_list<int> statuses) {
    // Only status failures match, so a refusal that also carries a status does not.
    if (reason.cause != Failure::Cause::Status) return false;
    for (int status : statuses)
        if (reason.status == status) return true;
    return false;
}

bool MessageSays(const Failure& reason, const char* word) { return FindText(reason.message, word, {}, 1) > 0; }

Opt<PushAnswer> SettledByCode(const Text& rawHeaders, const Bytes& body, const Failure& failure,
                              std::initializer_list<std::pair<const char*, const char*>> names, const char* okCode,
                              Text& code, Text& message) {
    bool readable = false;
    for (const auto& [codeName, messageName] : names)
        if (!readable) readable = ReadJsonCode(body, codeName, messageName, code, message);
    if (rawHeaders.empty() || !readable) return NotUnderstood(rawHeaders, body, failure);
    const int status = StatusCodeOf(rawHeaders);
    // The ok code counts only together with status 200. With any other status it refuses the
    // channel by that status.
    if (code == okCode && status == 200) return Accepted();
    if (code == okCode) return Refused(PushAnswer::Kind::ChannelRefused, StatusFailure(status));
    // Any other code returns nullopt, and code and message stay filled in for the row to classify.
    return std::nullopt;
}

Opt<PushAnswer> SettledByErrcode(const Text& rawHeaders, const Bytes& body, const Failure& failure, Text& code,
                                 Text& message) {
    // Here a non-200 status is judged before the body, so even a readable error code under another
    // status counts as not understood.
    if (rawHeaders.empty() || StatusCodeOf(rawHeaders) != 200 || !ReadJsonCode(body, "errcode", "errmsg", code, message))
        return NotUnderstood(rawHeaders, body, failure);
    if (code == "0") return Accepted();
    return std::nullopt;
}

Text Json(const Text& text) { return EscapeJsonText(text); }

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

Text Trimmed(const Text& text) {
    // No trail byte of code page 936 is below 0x40: cutting these bytes never splits a character.
    Text out = text;
    // Repeats until nothing changes, since TrimText and the blank cut may each expose what the
    // other removes.
    for (;;) {
        size_t begin = 0, end = out.size();
        while (begin < end && IsBlank(out[begin])) ++begin;
        while (end > begin && IsBlank(out[end - 1])) --end;
        Text next = TrimText(std::string_view(out).substr(begin, end - begin));
        if (next == out) return out;
        out = std::move(next);
    }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        // ASCII letters only; any other byte must match exactly.
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool SplitUrl(const Text& url, Text& origin, Text& path) {
    size_t rest;
    if (StartsWithNoCase(url, "https://")) rest = 8;
    else if (StartsWithNoCase(url, "http://")) rest = 7;
    else return false;
    const size_t end = url.find_first_of("/?#", rest);
    if (end == rest) return false;
    origin = url.substr(0, end == Text::npos ? url.size() : end);
    // The scheme and host in lower case, as hosts compare.
    origin = ToLowerText(origin);
    path = end == Text::npos ? Text() : url.substr(end);
    return true;
}

bool SplitSecret(const Text& line, Text& rest, Text& secret) {
    const size_t hash = line.find('#');
    rest = line.substr(0, hash);
    secret = hash == Text::npos ? Text() : line.substr(hash + 1);
    // The first # splits. Without one the whole line is the rest and the secret is empty; "addr#"
    // gives false, because a secret was started but is empty.
    return hash == Text::npos || !secret.empty();
}

void SplitLastPiece(const Text& origin, const Text& path, Text& last, Text& base) {
    Text rest = path.substr(0, path.find_first_of("?#"));
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    const size_t slash = rest.rfind('/');
    last = slash == Text::npos ? Text() : rest.substr(slash + 1);
    base = origin + (slash == Text::npos ? Text() : rest.substr(0, slash));
}

Text PlainDigest(const std::vector<FeedItem>& reports) {
    Text text;
    for (const FeedItem& r : reports) {
        if (!text.empty()) text += "\n";
        // Each report is title, optional subtitle, newline and URL; reports are separated by one
        // more newline.
        text += r.article_title + (r.article_subtitle.empty() ? Text() : " " + r.article_subtitle) + "\n" + r.article_url;
    }
    return text;
}

Text QueryValue(std::string_view query, std::string_view name) {
    const size_t hash = query.find('#');
    if (hash != std::string_view::npos) query = query.substr(0, hash);
    // at may reach size, so an empty last pair is still looked at. Pairs with an empty value are
    // skipped: "access_token=&access_token=x" gives "x". Values are not percent-decoded.
    for (size_t at = 0; at <= query.size();) {
        size_t amp = query.find('&', at);
        if (amp == std::string_view::npos) amp = query.size();
        const std::string_view pair = query.substr(at, amp - at);
        if (pair.size() > name.size() + 1 && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return Text(pair.substr(name.size() + 1));
        at = amp + 1;
    }
    return {};
}

Text BaseFor(const Text& origin, const char* builtIn) {
    Text own, path;
    // Empty when the origin is the built-in address's own, so the configured default stays in
    // force; any other origin is returned as the base.
    if (SplitUrl(builtIn, own, path) && own == origin) return {};
    return origin;
}

namespace {

// A text inside a Markdown link's brackets.
Text LinkText(const Text& text) {
    Text out;
    // Steps by character width, so a lead or trail byte is never escaped. Brackets and backslashes
    // get a backslash, and line breaks become spaces.
    for (size_t i = 0; i < text.size(); i += CharWidthAt(text, i)) {
        const char c = text[i];
        if (c == '[' || c == ']' || c == '\\') out += '\\';
        if (c == '\r' || c == '\n') out += ' ';
        else out.append(text, i, CharWidthAt(text, i));
    }
    return out;
}

// An address inside a Markdown link's parentheses.
Text LinkAddress(const Text& url) {
    Text out;
    for (char c : url) {
        // Spaces and parentheses are percent-encoded so the link's closing parenthesis comes where
        // it should; line breaks are dropped.
        if (c == ' ') out += "%20";
        else if (c == ')') out += "%29";
        else if (c == '(') out += "%28";
        else if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

}  // namespace

Text MarkdownLine(const FeedItem& r) {
    // Gives "- [title](url)", then " **subtitle**" and " · mall" when they are present.
    Text line = "- [" + LinkText(r.article_title) + "](" + LinkAddress(r.article_url) + ")";
    if (!r.article_subtitle.empty()) line += " **" + LinkText(r.article_subtitle) + "**";
    if (!r.article_mall.empty()) line += " · " + LinkText(r.article_mall);
    return line;
}

Text Fill(const Text& form, std::vector<Slot> slots) {
    // Longest placeholder first, so one that begins with another is matched whole. Inserted values
    // are never scanned again.
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Slot& a, const Slot& b) { return a.placeholder.size() > b.placeholder.size(); });
    Text out;
    out.reserve(form.size() + 256);
    for (size_t i = 0; i < form.size();) {
        const Slot* hit = nullptr;
        for (const Slot& slot : slots) {
            if (!slot.placeholder.empty() && form.compare(i, slot.placeholder.size(), slot.placeholder) == 0) {
                hit = &slot;
                break;
            }
        }
        if (hit) {
            out += hit->value;
            i += hit->placeholder.size();
        } else {
            const size_t w = CharWidthAt(form, i);  // a lead byte 0x81-0xFE takes its trail byte along
            out.append(form, i, w);
            i += w;
        }
    }
    return out;
}

Text MarkdownList(const std::vector<FeedItem>& reports) {
    Text text;
    for (const FeedItem& r : reports) text += MarkdownLine(r) + "\n";
    return text;
}

Text MarkdownBreaks(const Text& text) {
    Text out;
    // Two trailing spaces force a Markdown line break after every piece, the last one included.
    for (const Text& line : SplitText(text, "\n")) out += line + "  \n";
    return out;
}

Text DigestMarkdown(const std::vector<FeedItem>& reports) {
    // Heading level 4, then the list.
    return "#### " + DigestTitle(reports.size()) + "\n\n" + MarkdownList(reports);
}

Text DigestHeading(size_t count) { return ToText(static_cast<int>(count)) + "条新爆料"; }

Text DigestTitle(size_t count) { return "Pelko爆料监控: " + DigestHeading(count); }

Text Utf8Json(const Text& json) { return AnsiToUtf8(json); }

Text PlainLines(const FeedItem& r) {
    Text text;
    auto line = [&](const char* label, const Text& value) {
        if (value.empty()) return;
        if (!text.empty()) text += "\n";
        text += Text(label) + value;
    };
    // Empty values are left out, so there are no blank labels and no stray newlines.
    line("价格: ", r.article_subtitle);
    line("商城: ", r.article_mall);
    line("时间: ", r.publish_date_lt);
    return text;
}

Text CutUtf8(const Text& text, size_t bytes) {
    size_t used = 0, i = 0;
    while (i < text.size()) {
        const size_t width = CharWidthAt(text, i);
        // Counts each double-byte character as 3 UTF-8 bytes. With bytes 7, "ab中文" counts 1, 2, 5
        // and then stops before 8, giving "ab中…". The ellipsis comes on top of the limit.
        const size_t utf8 = width == 1 ? 1 : 3;  // every double-byte character is 3 bytes or fewer in UTF-8
        if (used + utf8 > bytes) return text.substr(0, i) + "…";
        used += utf8;
        i += width;
    }
    return text;
}

Text Base64(std::string_view bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Text out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        // A last group of 1 byte gives two digits and "==", of 2 bytes three digits and "=". Two
        // bytes "Ma" give "TWE=".
        out += n > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += n > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

Text HtmlText(const Text& text) {
    Text out;
    for (size_t i = 0; i < text.size();) {
        const size_t width = CharWidthAt(text, i);
        // Only single-byte characters are checked, so a trail byte that looks like & < > or " is
        // left as it is.
        if (width == 1 && text[i] == '&') out += "&amp;";
        else if (width == 1 && text[i] == '<') out += "&lt;";
        else if (width == 1 && text[i] == '>') out += "&gt;";
        else if (width == 1 && text[i] == '"') out += "&quot;";
        else out.append(text, i, width);
        i += width;
    }
    return out;
}

Text JsonMember(const Bytes& body, const char* name) {
    JsonDocument document;
    Text value;
    // Empty on any failure, which cannot be told apart from a member that is empty or blank.
    if (!LoadAnswer(body, document) || !ReadScalar(document, name, value)) return {};
    return value;
}

}  // namespace target_parts

}  // namespace pelko
