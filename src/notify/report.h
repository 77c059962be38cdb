// Where a report goes, as the outbox, the events and the list know it: a
// kind of push service and one target of it.
#pragma once

#include "textutil/language.h"
#include "textutil/text.h"

namespace pelko {

// A kind of service a report can go to: its place in the table of kinds
// (TargetKinds(), notify/target_kind.h), whose order notify/kind_list.h
// sets.  Only the two kinds with a box of their own are named here, and
// they come first; every kind (those two included) may also be a line of
// 更多推送, and the others are known by their place alone, so that a new
// kind touches none of the files that see this one.  A value names a kind
// in memory only: the files write a kind's key (KindOfKey).  The seams that
// name a kind without its row (a target, the boxes, an event) use the
// value, which compares and sorts targets cheaply; the rows themselves stay
// private to their files.
enum class TargetKind { DingTalk, ServerChan };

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
