// The one list of push service kinds: a kind is registered by its line
// here, which puts its row (k<Name>Kind, in its file in notify/targets/) in
// the table every other part reads, its place there being its TargetKind
// value.  Only target_kind.cpp reads this file, so a line added recompiles
// that file alone.  notify/README.md says how to add a kind.
//
// The order counts three times, all in memory only: DingTalk and
// ServerChan, the kinds with a box of their own and the only ones the code
// names, come first; a line of 更多推送 is offered to the kinds in it, so
// those that know their addresses by host come before those that take any
// http(s) address; and targets of different kinds sort in it.  The files
// write a kind's key, never its value.  The list is a macro rather than rows that register themselves
// because the program is linked from a static library, which drops a file
// nothing names.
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
    KIND(Gotify)                 \
    KIND(PushDeer)               \
    KIND(Webhook)
