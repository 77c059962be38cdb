#!/usr/bin/env bash
# A first start, as a newcomer meets it:
# - without config.ini, 数量, 间隔 and 分割 hold the built-in values and the
#   status line says what to fill in and what 恢复默认 does;
# - a refusal names the box as it is labelled (数量);
# - an empty 间隔 starts all the same, with the default pause, and the
#   line says so;
# - every note reaches 详情 whole, and the latest action's note is the one
#   on the line, after a test push as well.
# Status texts and messages are read from PELKO_STATUS_LOG.
source "$(dirname "$0")/lib.sh"

# A name relative to the program's folder, which both builds start in.
export PELKO_STATUS_LOG=status.log
STATUS="$APP_DIR/status.log"
messages() { grep -c '^message: ' "$STATUS" 2>/dev/null || true; }
# Waits for a status text or message holding the fixed string $1.
expect_status() {
  local want=$1
  wait_for 'grep -qF -- "$want" "$STATUS" 2>/dev/null' "${2:-15}" ||
    fail "no status text with '$want'; the texts were:$(sed 's/^/\n  /' "$STATUS" 2>/dev/null)"
}
# Waits for message number $1 and closes it with Enter.
close_message() {
  wait_for "[ \"\$(messages)\" -ge $1 ]" 10 || fail "no message box (message $1)"
  sleep 0.5
  press Return
  sleep 0.5
}
clear_box() { press End shift+Home BackSpace; }

start_x
[ ! -e "$CONFIG" ] || fail "scratch folder is not fresh"
start_app
expect_status "首次使用: 请填写关键词和推送目标, 再按保存设置 | 恢复默认: 填入全部内置设置" 5
keep_screenshot first-start
[ ! -e "$CONFIG" ] || fail "the first start wrote config.ini by itself"

# 详情 tells what to fill in, and what 恢复默认 does.
click details
expect_status "恢复默认会填入全部内置设置"
close_message 1

# The numbers and the separator are the built-in ones; the keywords are the user's.
save_fresh
for pair in 关键词= 扫描数量=1 间隔时间=3 分割符号=#; do
  key=${pair%%=*}
  [ "$(saved_value "$key")" = "${pair#*=}" ] || fail "a first start saved $key='$(saved_value "$key")', expected '${pair#*=}'"
done

# The list is a closed loopback port: a pass fails at once, then the run pauses.
printf '[Services]\r\nFeedBase=http://127.0.0.1:9\r\nDingTalkBase=http://127.0.0.1:9\r\nServerChanBase=http://127.0.0.1:9\r\n' >>"$CONFIG"

# A refusal names the box as it is labelled.
click keywords
type_text k
click scan
clear_box
click toggle
expect_status "message: 数量是空的: 请填写每个关键词要查的爆料条数"
close_message 2

# An empty 间隔 starts, with the default pause, said on the line.
click scan
type_text 1
click interval
clear_box
click toggle
expect_status "间隔是空的: 按默认每轮之间停 3 秒"
expect_status "下轮3秒"
click toggle
expect_status "已停止 "

# After a test push, 保存设置's note is the one on the line; a routed
# keyword that is not watched is warned of, and 详情 holds it whole.
click token
type_text 'TOKEN1234|关键词=奶粉'
click testpush
expect_status "测试推送 钉钉"
click save
expect_status "设置已保存到 "
case "$(tail -n1 "$STATUS")" in
  *"设置已保存到 "*) ;;
  *) fail "after 保存设置 the line says '$(tail -n1 "$STATUS")'" ;;
esac
before=$(messages)
click details
expect_status "推送目标所列的关键词 奶粉 不在关键词里, 不会有爆料推送给它"
grep '^message: ' "$STATUS" | tail -n1 | grep -qF "测试推送 钉钉" || fail "详情 leaves out the test push's answer"
if [ -n "${PELKO_WINDOW_SHOTS:-}" ]; then
  sleep 0.5
  import -window root "$PELKO_WINDOW_SHOTS/details$SHOT_SUFFIX.png" || fail "could not take the picture of 详情"
  echo "$TEST_NAME: picture of 详情 in $PELKO_WINDOW_SHOTS/details$SHOT_SUFFIX.png"
fi
close_message $((before + 1))
close_window
expect_exit_ok 15
