#!/usr/bin/env bash
# A keyword with options of its own ("显卡|最高价格=3000|排除词=二手,矿") lives
# in the keyword box and in config.ini's one line: it comes back into the
# box, and 保存设置 writes it again as it was, across a restart.  An option
# that cannot be read is saved as typed and said at once; monitoring does
# not start with it.
source "$(dirname "$0")/lib.sh"

start_x
line='显卡|最高价格=3000|必含=4090|排除词=二手,矿、翻新#奶粉'
write_config '[Pelko]' "关键词=$line" '分割符号=#'
start_app
click keywords
press ctrl+End
type_text "#mouse"
save_fresh
saved=$(saved_value 关键词)
[ "$saved" = "$line#mouse" ] || fail "关键词 was saved as '$saved'"
close_window
expect_exit_ok 10
start_app
save_fresh
saved=$(saved_value 关键词)
[ "$saved" = "$line#mouse" ] || fail "after a restart 关键词 was saved as '$saved'"

windows() { xdotool search --onlyvisible --name . | wc -l; }
before=$(windows)
click keywords
press ctrl+End
type_text "#rtx|lowest=1"
rm -f "$CONFIG"
click save
wait_for '[ -f "$CONFIG" ] && config_utf8 2>/dev/null | grep -q "^Server酱="' 10 || fail "保存设置 wrote no config.ini"
saved=$(saved_value 关键词)
[ "$saved" = "$line#mouse#rtx|lowest=1" ] || fail "the option that cannot be read was not kept as typed: '$saved'"
if [ "$LAUNCHER" = native ]; then
  wait_for '[ "$(windows)" -gt "$before" ]' 5 || fail "保存设置 said nothing of the option that cannot be read"
  press Return
  wait_for '[ "$(windows)" -eq "$before" ]' 5 || fail "the message did not close on Enter"
  click toggle
  wait_for '[ "$(windows)" -gt "$before" ]' 5 || fail "开始监控 started with an option that cannot be read"
  press Return
fi
