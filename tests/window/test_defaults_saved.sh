#!/usr/bin/env bash
# 恢复默认 then 保存设置 on a first start writes exactly the defaults:
# section Pelko, empty values kept as keys; on Linux in UTF-8 with LF line
# ends (cat and grep read it there), on Windows in code page 936 with CR LF.
# Neither the start nor 恢复默认 creates the file by itself.  It holds the
# tokens, so the Linux program makes it readable by the user alone.
source "$(dirname "$0")/lib.sh"

start_x
[ ! -e "$CONFIG" ] || fail "scratch folder is not fresh"
start_app
sleep 0.5
[ ! -e "$CONFIG" ] || fail "config.ini was created before 保存设置 was pressed"

click restore
keep_screenshot
[ ! -e "$CONFIG" ] || fail "恢复默认 saved the settings by itself"
click save
wait_for '[ -f "$CONFIG" ] && grep -q "^Server" "$CONFIG"' 10 || fail "保存设置 wrote no complete config.ini within 10 s"
sleep 0.3

defaults='[Pelko]\n关键词=Drumvel#绝对值\n扫描数量=1\n间隔时间=3\n分割符号=#\n推送=\nServer酱=\n钉钉加签=\n排除词=\n最高价格=\n新关键词首轮不推=0\n更多推送=\n'
if [ "$LAUNCHER" = native ]; then
  printf "$defaults" >"$WORK/expected.ini"
else
  printf "$defaults" | sed 's/$/\r/' | iconv -f UTF-8 -t CP936 >"$WORK/expected.ini"
fi
if ! cmp -s "$WORK/expected.ini" "$CONFIG"; then
  echo "expected bytes:" >&2; od -An -c "$WORK/expected.ini" >&2
  echo "actual bytes:" >&2; od -An -c "$CONFIG" >&2
  fail "config.ini differs from the defaults fixture"
fi
if [ "$LAUNCHER" = native ]; then
  mode=$(stat -c %a "$CONFIG")
  [ "$mode" = 600 ] || fail "config.ini was created with mode $mode, not 600"
fi
