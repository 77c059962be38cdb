// The one list of push service kinds: a kind is registered by its line
// here, which makes its TargetKind value and puts its row (k<Name>Kind, in
// its file in notify/targets/) in the table every other part reads.
//
// A line is offered to the kinds in this order, so those that know their
// addresses by host come before those that take any host.  The order
// counts nowhere else: the files write a kind's key, never its value.  The
// list is a macro rather than rows that register themselves because the
// program is linked from a static library, which drops a file nothing names.
#pragma once

#define PELKO_TARGET_KINDS(KIND) \
    KIND(DingTalk)               \
    KIND(ServerChan)             \
    KIND(WeCom)                  \
    KIND(Feishu)                 \
    KIND(PushPlus)               \
    KIND(Bark)                   \
    KIND(Telegram)               \
    KIND(Ntfy)                   \
    KIND(Gotify)
