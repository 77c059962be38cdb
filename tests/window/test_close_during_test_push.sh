#!/usr/bin/env bash
# Closing the window while 测试推送 waits on a DingTalk that does not answer:
# the program ends at once, not when the request runs into its time limit;
# and closed while idle, it ends at once too.
source "$(dirname "$0")/lib.sh"

start_slow_services 0 hold
write_config '[Services]' "DingTalkBase=http://127.0.0.1:$PORT" 'IdleTimeoutMs=20000' 'TotalTimeoutMs=60000' \
  '[Pelko]' '关键词=k1' '扫描数量=1' '间隔时间=60' '分割符号=#' '推送=TOKEN' 'Server酱='
start_x
start_app

click testpush
wait_for 'grep -q "start /robot" "$SERVICE_LOG"' 15 || fail "no test push within 15 s: $(cat "$SERVICE_LOG")"
close_window
# Well below the 20 s the request would wait for an answer.
expect_exit_ok 5
wait_for '[ "$(service_events closed)" -ge 1 ]' 5 || fail "the test push was not broken off: $(cat "$SERVICE_LOG")"

start_app
started=$(date +%s%N)
close_window
expect_exit_ok 5
echo "$TEST_NAME ($LAUNCHER): idle, the program ended $((($(date +%s%N) - started) / 1000000)) ms after the close"
