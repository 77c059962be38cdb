#!/usr/bin/env bash
# 测试推送 after 开始监控 and 停止监控: the stop of the run is not the test
# push's; it goes out and its answer shows, not "cancelled".
source "$(dirname "$0")/lib.sh"

start_slow_services 0 ok
write_config '[Services]' "FeedBase=http://127.0.0.1:$PORT" "DingTalkBase=http://127.0.0.1:$PORT" \
  '[Pelko]' '关键词=k1' '扫描数量=1' '间隔时间=60' '分割符号=#' '推送=TOKEN12345678' 'Server酱='
export PELKO_STATUS_LOG=status.log
STATUS="$APP_DIR/status.log"
start_x
start_app

click toggle
wait_for 'grep -q "下轮" "$STATUS" 2>/dev/null' 15 || fail "no pass within 15 s: $(cat "$SERVICE_LOG")"
click toggle
wait_for 'grep -q "已停止" "$STATUS"' 10 || fail "the stop did not show"
pushes=$(grep -c 'start /robot' "$SERVICE_LOG" || true)
click testpush
wait_for 'grep -qF "测试推送 钉钉 TOKE… 已送达" "$STATUS"' 15 ||
  fail "the test push was not delivered; the texts were:$(sed 's/^/\n  /' "$STATUS")"
[ "$(grep -c 'start /robot' "$SERVICE_LOG")" -eq $((pushes + 1)) ] || fail "the test push did not reach DingTalk"
! grep -q "cancelled" "$STATUS" || fail "a status text says cancelled: $(grep cancelled "$STATUS")"
