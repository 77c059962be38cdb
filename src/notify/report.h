// Where a report goes, as the outbox, the events and the list know it: a
// kind of push service and one target of it.
#pragma once

#include "notify/kind_list.h"
#include "textutil/language.h"
#include "textutil/text.h"

namespace pelko {

// The kinds of service a report can go to, one for each line of
// notify/kind_list.h.  DingTalk and ServerChan have a box of their own;
// every kind (those two included) may also be a line of 更多推送.  A value
// names a kind in memory only: the files write a kind's key.  The seams that
// name a kind without its row (a target, the boxes, an event, the tests'
// tables) use the value, which compares and sorts targets cheaply; the rows
// themselves stay private to their files.
#define PELKO_KIND_VALUE(name) name,
enum class TargetKind { PELKO_TARGET_KINDS(PELKO_KIND_VALUE) };
#undef PELKO_KIND_VALUE

// One place a report goes, as the outbox, the events and the list know it:
// never a token or a key.  A box target (钉钉推送, Server酱) is the box,
// whatever it holds, and its `print` is empty; a line of 更多推送 is known
// by a fingerprint of what it addresses.
struct PushTarget {
    TargetKind kind = TargetKind::DingTalk;
    Text print;
    Text label;  // as output shows it, its token masked; empty: the kind's name
    Text host;   // where it is reached; empty: the kind's configured host

    bool box() const { return print.empty(); }
    bool operator==(const PushTarget& o) const { return kind == o.kind && print == o.print; }
    bool operator<(const PushTarget& o) const { return kind != o.kind ? kind < o.kind : print < o.print; }
};

inline const PushTarget kDingTalkBox{TargetKind::DingTalk};
inline const PushTarget kServerChanBox{TargetKind::ServerChan};
// The boxes in the order the history keeps their columns and the list shows them.
inline const PushTarget kBoxes[] = {kDingTalkBox, kServerChanBox};

// A target's name as the output shows it: the two boxes by their service's
// name, a line by its label.
Text TargetName(const PushTarget& target, Language language = Language::Chinese);

}  // namespace pelko
