#!/usr/bin/env bash
# 更多推送 holds one target a line; config.ini keeps them on one line,
# separated by spaces.  A line that names no target is saved as typed (nothing
# the user wrote is lost), and the user is told at once; monitoring does not
# start with it, so nothing is ever sent to it.
source "$(dirname "$0")/lib.sh"

start_x
write_config '[Pelko]' '关键词=k' '更多推送='
start_app
click more
type_text "wecom:abcdefgh12345"
press Return
type_text "ntfy:deals_1"
save_fresh
saved=$(saved_value 更多推送)
[ "$saved" = "wecom:abcdefgh12345 ntfy:deals_1" ] || fail "更多推送 was saved as '$saved'"

windows() { xdotool search --onlyvisible --name . | wc -l; }
before=$(windows)
click more
press ctrl+End Return
type_text "not-a-target"
rm -f "$CONFIG"
click save
wait_for '[ -f "$CONFIG" ] && config_utf8 2>/dev/null | grep -q "^更多推送="' 10 || fail "保存设置 wrote no config.ini"
saved=$(saved_value 更多推送)
[ "$saved" = "wecom:abcdefgh12345 ntfy:deals_1 not-a-target" ] || fail "the wrong line was not kept as typed: '$saved'"
if [ "$LAUNCHER" = native ]; then
  wait_for '[ "$(windows)" -gt "$before" ]' 5 || fail "保存设置 said nothing of the line that names no target"
  press Return
  wait_for '[ "$(windows)" -eq "$before" ]' 5 || fail "the message did not close on Enter"
  click toggle
  wait_for '[ "$(windows)" -gt "$before" ]' 5 || fail "开始监控 started with a line that names no target"
  press Return
fi
