#!/usr/bin/env bash
# Nothing typed is lost without a word, and nothing is saved unasked:
# - 恢复默认 asks before it clears or replaces anything typed (keywords,
#   numbers, a token, a key, a line of more targets); Escape keeps them;
# - closing an unchanged window asks nothing; closing a changed one asks
#   保存 / 不保存 / 取消: 取消 keeps the window, 不保存 leaves config.ini
#   byte for byte as it was (the next start shows its values), 保存 writes
#   the boxes;
# - 保存设置 says so in the status line, and refuses a highest price that
#   is no number, as 开始监控 does.
# Questions and answers are read from PELKO_STATUS_LOG.
source "$(dirname "$0")/lib.sh"

export PELKO_STATUS_LOG="$WORK/status.log"
: >"$PELKO_STATUS_LOG"
# How many questions were asked so far, and whether one holding $1 was.
questions() { grep -c '^question: ' "$PELKO_STATUS_LOG" || true; }
asked() { grep '^question: ' "$PELKO_STATUS_LOG" | tail -n1 | grep -F -- "$1" >/dev/null; }
# Waits for question number $1, holding $2, then presses $3 and waits for the answer $4.
answer() {
  wait_for "[ \"\$(questions)\" -ge $1 ] && asked \"$2\"" 10 || fail "no question holding '$2' (question $1)"
  sleep 0.3
  press "$3"
  wait_for "[ \"\$(grep -c '^answer: ' \"\$PELKO_STATUS_LOG\" || true)\" -ge $1 ]" 5 || fail "the question was not answered by $3"
  grep '^answer: ' "$PELKO_STATUS_LOG" | tail -n1 | grep -F -- "answer: $4" >/dev/null ||
    fail "$3 answered '$(grep '^answer: ' "$PELKO_STATUS_LOG" | tail -n1)', expected '$4'"
}
still_running() { sleep 1; kill -0 "$APP_PID" 2>/dev/null; }

write_config '[Pelko]' '关键词=鼠标,键盘' '扫描数量=20' '间隔时间=60' '分割符号=,' '推送=T1' 'Server酱=S1'
cp "$CONFIG" "$WORK/before.ini"
start_x

# --- 恢复默认 asks before a token goes; closing what is unchanged asks nothing
start_app
click restore
answer 1 "恢复默认会清空或替换关键词、数量、间隔、分割、钉钉推送、Server酱里填写的内容" Escape "取消"
close_window
expect_exit_ok 10
[ "$(questions)" -eq 1 ] || fail "closing an unchanged window asked: $(grep '^question: ' "$PELKO_STATUS_LOG" | tail -n1)"
cmp -s "$WORK/before.ini" "$CONFIG" || fail "closing the window changed config.ini"

# --- 取消 keeps the window, 不保存 keeps the file --------------------------------
start_app
click restore
answer 2 "恢复默认会清空" alt+r "恢复默认(&R)"
close_window
answer 3 "设置改过了, 还没有保存" Escape "取消"
still_running || fail "取消 closed the window"
close_window
answer 4 "设置改过了, 还没有保存" alt+n "不保存(&N)"
expect_exit_ok 10
cmp -s "$WORK/before.ini" "$CONFIG" || fail "不保存 changed config.ini"

# --- the next start shows the file's values; 保存 on closing writes the boxes --
start_app
click exclude
type_text refurb
close_window
answer 5 "设置改过了" alt+s "保存(&S)"
expect_exit_ok 10
[ "$(saved_value 排除词)" = "refurb" ] || fail "保存 on closing wrote 排除词='$(saved_value 排除词)'"
for pair in 关键词=鼠标,键盘 扫描数量=20 间隔时间=60 分割符号=, 推送=T1 Server酱=S1; do
  key=${pair%%=*}
  [ "$(saved_value "$key")" = "${pair#*=}" ] || fail "after restart $key is '$(saved_value "$key")', expected '${pair#*=}'"
done

# --- 保存设置 says it saved, and refuses a price that is no number -------------
start_app
click save
wait_for 'grep -q "设置已保存到 " "$PELKO_STATUS_LOG"' 10 || fail "保存设置 said nothing in the status line"
cp "$CONFIG" "$WORK/saved.ini"
click price
type_text abc
click save
wait_for 'grep -q "^message: 最高价格 \"abc\" 不是数字" "$PELKO_STATUS_LOG"' 10 || fail "保存设置 took the price 'abc'"
grep '^message: ' "$PELKO_STATUS_LOG" | tail -n1 | grep -q "设置没有保存" || fail "the message does not say nothing was saved"
cmp -s "$WORK/saved.ini" "$CONFIG" || fail "a refused save changed config.ini"
