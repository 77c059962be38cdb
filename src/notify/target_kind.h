// What the delivery code knows of a kind of push service: how a line of
// 更多推送 names one, where it is reached, how its message is built (one
// report, or a digest of several), how its answer is judged, and its pace.
// Every kind is one file in notify/targets/ that fills one TargetKindInfo,
// registered by its line in notify/kind_list.h (notify/README.md says how
// to add one); the outbox, the retries, the digests, 测试推送, the status
// line, the list, section "Services" of config.ini and the docs' lists know
// the services only through this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "config/limits.h"
#include "http/route.h"
#include "config/services.h"
#include "monitor/feed_item.h"
#include "notify/push.h"
#include "notify/report.h"
#include "notify/target_route.h"

namespace pelko {

// A target with what reaches it: the request address, the token and the
// secrets.  Lives only in memory, for the time of a run.
struct TargetAddress {
    PushTarget target;
    // Scheme, host and port (and a path prefix) the requests go to: the
    // line's own, else, once Reached, the service's in the settings.
    Text base;
    Text token;   // what identifies the user to the service; shown masked
    Text secret;  // a signing secret; empty: unsigned
    Text extra;   // a second part of the address: Telegram's chat id
    TargetRoute route;  // what it takes; no part of what identifies it
};

// A message of the program's own (a test push, word of a target failing):
// a title and a few lines of plain text, no report's price, shop or link.
struct OwnMessage {
    Text title;
    Text text;
};

// One request as it goes on the wire: the body in the bytes sent, the
// headers as "Name: value" lines joined by CR LF.
struct PushRequest {
    Text url;
    Text body;
    Text headers;
};

// A kind's row.  Those marked "required" are checked for every row by a
// test; the others may be left out.
struct TargetKindInfo {
    // Its place in notify/kind_list.h, set by the table: a row leaves it out.
    TargetKind kind{};
    const char* name = nullptr;  // as output shows it; required
    const char* nameEn = nullptr;  // as English output and the docs show it; required
    const char* key = nullptr;   // in the outbox and history files and as a short form's prefix ("wecom"); required
    // Messages a minute the service takes from one target; 0: no such pace.
    int perMinute = 0;
    // Without a pace a minute: how many single messages one round sends
    // before the rest go as digests.
    int singles = 0;
    // It rings a phone (not a group's robot): it keeps the quiet hours
    // unless a line's options say otherwise.
    bool rings = false;
    size_t digestMost = 0;   // reports in one digest at most; required
    size_t digestBytes = 0;  // the largest digest, in UTF-8 bytes of its body (or of what `measure` gives); required
    // The part of a digest the service limits, when that is not the whole
    // body (ServerChan limits the Markdown, sent form-encoded); may be null.
    size_t (*measure)(const std::vector<FeedItem>& reports) = nullptr;
    // Takes a line of 更多推送 when it names a target of this kind: fills
    // `out` (all but `out.target.print/label`) and returns true.  A line it
    // takes but finds wrong sets `problem`.  Required.
    bool (*read)(const Text& line, TargetAddress& out, Said& problem) = nullptr;
    // For a kind with a box of its own: fills `out` from the box's text and
    // its signing secret.  Null for the others.
    void (*box)(const Text& text, const Text& secret, TargetAddress& out) = nullptr;
    // The messages; all required.
    PushRequest (*single)(const TargetAddress& to, const FeedItem& report, int64_t nowMs) = nullptr;
    PushRequest (*digest)(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t nowMs) = nullptr;
    // A message of the program's own, as the service's plain message.
    PushRequest (*plain)(const TargetAddress& to, const OwnMessage& message, int64_t nowMs) = nullptr;
    // `failure`: why no answer came, when none did.  Required.
    PushAnswer (*answer)(const Text& rawHeaders, const Bytes& body, const Failure& failure) = nullptr;
    // A few words on what to do about a refusal, in `language`; empty when
    // unknown.  Required.
    Text (*advice)(const Failure& reason, Language language) = nullptr;
    // What to do when the service answers HTTP 401 or 403 and `advice` knows
    // nothing better; null: the general words for any refused request.
    const char* deniedAdvice = nullptr;
    const char* deniedAdviceEn = nullptr;  // the same in English
    // Where the service is reached for a target that names no host of its
    // own (a box, a short form): its built-in bases, each with its key in
    // section "Services" of config.ini.  Empty for a kind every line names
    // its server for.
    std::span<const ServiceBase> bases;
    // Which of `bases` a token goes to, as `services` set them; null: the first.
    Text (*home)(const Services& services, const Text& token) = nullptr;
};

// Every kind, in the order a line of 更多推送 is offered to them.
std::span<const TargetKindInfo* const> TargetKinds();
const TargetKindInfo& KindInfo(TargetKind kind);
// The kind whose `key` this is, as the outbox and the history write it.
Opt<TargetKind> KindOfKey(std::string_view key);
// The keys of every kind's bases in section "Services" ("DingTalkBase", ...).
std::vector<Text> ServiceSettingKeys();

// Where a target of `kind` that names no host of its own goes with `token`,
// as `services` set the kind's bases; empty for a kind every line names its
// server for.
Text HomeOf(TargetKind kind, const Services& services, const Text& token = {});
// `to` with the base its requests go to: its own, else its kind's home in `services`.
TargetAddress Reached(TargetAddress to, const Services& services);

// One message to one target: a single report, or a digest of several.  The
// request never follows a redirect away from the target's own origin (that
// is a refusal of the channel naming where it pointed), and the answer's
// reason is masked for the credentials of `to` and of every one of `others`:
// a service may echo a key, its own or, misconfigured, another's.
PushAnswer SendToTarget(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t nowMs,
                        const TransportLimits& limits = {}, const VisitRoute& route = {},
                        std::span<const TargetAddress> others = {});

// One message of the program's own to one target, sent and judged as a report's.
PushAnswer SendToTarget(const TargetAddress& to, const OwnMessage& message, int64_t nowMs,
                        const TransportLimits& limits = {}, const VisitRoute& route = {},
                        std::span<const TargetAddress> others = {});

// `text` with every credential of the targets (token, signing secret), in
// the forms a service may echo it (as typed, percent-encoded, in UTF-8),
// replaced by its masked form.
Text MaskCredentials(const Text& text, std::span<const TargetAddress> targets);
// The same for each text of a failure.
Failure MaskCredentials(Failure failure, std::span<const TargetAddress> targets);

// How many reports from the first fit one digest of `kind`; at least one,
// at most the kind's digestMost.
size_t DigestCount(const TargetAddress& to, const std::vector<FeedItem>& reports);

// Pieces the kinds share.
namespace target_parts {

// The answer's JSON code member as text, when the body is a JSON object
// that has it; `message` gets the message member.
bool ReadJsonCode(const Bytes& body, const char* codeName, const char* messageName, Text& code, Text& message);
// A reason fit for one line of output.
Text OneLine(const Text& text, size_t max = 200);
PushAnswer Accepted();
PushAnswer Refused(PushAnswer::Kind kind, Failure reason, int64_t holdMs = 0);
// No answer, or one that is not the service's: a refusal of the channel.
PushAnswer NotUnderstood(const Text& rawHeaders, const Bytes& body, const Failure& failure);
// The service refused with one of `codes` of its own.
bool IsRefusal(const Failure& reason, std::initializer_list<const char*> codes);
// The answer was one of these HTTP statuses, and no more than that.
bool HasStatus(const Failure& reason, std::initializer_list<int> statuses);
// The service's message holds `word`, ASCII letters compared without case.
bool MessageSays(const Failure& reason, const char* word);
// For a service that answers {code, message} whatever its HTTP status: the
// answer when the code settles it (no such answer; `okCode`, accepted only
// with HTTP 200), else nothing, with `code` and `message` filled for the
// caller to sort the refusal.  `names` are the code and message members
// tried in turn.
Opt<PushAnswer> SettledByCode(const Text& rawHeaders, const Bytes& body, const Failure& failure,
                              std::initializer_list<std::pair<const char*, const char*>> names, const char* okCode,
                              Text& code, Text& message);
// For a robot that answers {errcode, errmsg} with HTTP 200, its refusals
// too (another status is its server's, whatever the body says): the answer
// when that settles it (no such answer; errcode 0), else nothing, with
// `code` and `message` filled for the caller to sort the refusal.
Opt<PushAnswer> SettledByErrcode(const Text& rawHeaders, const Bytes& body, const Failure& failure, Text& code,
                                 Text& message);
// A JSON string literal's content, from code page 936 text.
Text Json(const Text& text);
// `text` with surrounding blanks removed: TrimText takes spaces and
// full-width spaces, and a pasted token often brings a tab or a line break
// as well.
Text Trimmed(const Text& text);
// True when `text` begins with `prefix`, ASCII letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// An http(s) address split: "https://host:port" and the rest from the first
// "/" ("" when none).  False for anything else.
bool SplitUrl(const Text& url, Text& origin, Text& path);
// A line's "#<secret>" taken off: `rest` is what comes before it.  False
// when the line has a "#" with nothing after it.
bool SplitSecret(const Text& line, Text& rest, Text& secret);
// "<origin>[/path]/<last>": the last piece of the path (before any query),
// and the origin with the path before it.  Empty `last` when there is none.
void SplitLastPiece(const Text& origin, const Text& path, Text& last, Text& base);
// A digest as plain text: each report's title and price, its link below.
Text PlainDigest(const std::vector<FeedItem>& reports);
// The first value of `name` in a query ("a=1&b=2") that is not empty;
// empty when there is none.  Anything after a "#" is no part of the query.
Text QueryValue(std::string_view query, std::string_view name);
// Empty when `origin` is the service's own built-in host, so that the
// target goes to its kind's home in the settings (tests and proxies move
// it); else `origin`.
Text BaseFor(const Text& origin, const char* builtIn);
// A placeholder of a message's fixed form and the value it stands for.
struct Slot {
    Text placeholder, value;
};
// `form` filled in one walk over its own text: at each character the
// placeholders are tried, longest first, and a match puts its value in as it
// is.  Values are never searched, so a title that holds a placeholder word
// goes out as written.
Text Fill(const Text& form, std::vector<Slot> slots);
// A digest in Markdown: a heading, then MarkdownList.
Text DigestMarkdown(const std::vector<FeedItem>& reports);
// A report in Markdown as the digests list it: "- [title](link) **price** · shop".
Text MarkdownLine(const FeedItem& report);
// One MarkdownLine a report, each ending in a line break.
Text MarkdownList(const std::vector<FeedItem>& reports);
// Each line of `text` ending in Markdown's hard break (two spaces, then "\n").
Text MarkdownBreaks(const Text& text);
Text DigestHeading(size_t count);
// A digest's title where the service shows one: "Pelko爆料监控: " and DigestHeading.
Text DigestTitle(size_t count);
Text Utf8Json(const Text& json);  // the body bytes of a JSON text built in code page 936
// The report's price, shop and time, one to a line, those it has.
Text PlainLines(const FeedItem& report);
// The first characters of `text` whose UTF-8 form takes at most `bytes`,
// with "…" when some were cut.
Text CutUtf8(const Text& text, size_t bytes);
Text Base64(std::string_view bytes);
// A text for HTML: &, <, > and " as entities.
Text HtmlText(const Text& text);
// The JSON number or string `name` of the body, as text; empty when absent.
Text JsonMember(const Bytes& body, const char* name);

}  // namespace target_parts

}  // namespace pelko
