#!/usr/bin/env bash
# How long the window takes to answer a click while a pass runs: a pass over
# 10 keywords whose list answers take 200 ms each, against the loopback
# services of the window tests, under Xvfb.  Each round clicks 开始监控,
# waits a random moment into the pass, clicks 停止监控 while a list request
# is in flight, and times each click until the keyword box shows its new
# state (locked or unlocked).  Prints every figure and a summary.
#
# With FILES "full" the data folder holds a store of 200,000 reports and an
# outbox of 10,000 deliveries waiting for a DingTalk robot that takes them
# (paced: digests of ten, twenty a minute), so every start reads both files
# and every run delivers; each round also clicks 开始监控 right after
# 停止监控, while the stopped run is still ending.  The goal is an answer
# within 50 ms in every case.
#
# usage: bench/window_latency.sh path/to/pelko-monitor[.exe] [ROUNDS] [FILES]
#   PELKO_WINDOW_LAUNCHER=wine for the Windows build, as for the window tests.
ROUNDS=${2:-20}
FILES=${3:-empty}
source "$(dirname "$0")/../tests/window/lib.sh"

start_slow_services 0.2 ok
push=''
if [ "$FILES" = full ]; then
  push=TOKEN
  python3 - "$(dirname "$CONFIG")" <<'PY'
import os, sys, time
folder = sys.argv[1]
def path(name):
    return os.path.join(folder, name)
now = int(time.time() * 1000)
with open(path("已爆料商品.ini"), "wb") as f:
    for shop in range(200):
        f.write(("[shop%d]\r\n" % shop).encode())
        for n in range(1000):
            f.write(("%d=ann\r\n" % (shop * 1000 + n)).encode())
with open(path("待推送.ini"), "wb") as f:
    f.write(b"[Outbox]\r\nnext=10001\r\n")
    for seq in range(1, 10001):
        n = seq - 1  # reports already in the store
        f.write(("[%d]\r\ntarget=dingtalk\r\narticle_mall=shop%d\r\narticle_url=https://deal.example/%d\r\n"
                 "article_subtitle=9.9\r\narticle_title=t%d\r\narticle_referrals=ann\r\npublish_date_lt=\r\n"
                 "article_pic=\r\narticle_price=1\r\narticle_id=%d\r\nqueued=%d\r\ntries=0\r\nnext=0\r\n"
                 % (seq, n // 1000, n, n, n, now)).encode())
PY
fi
write_config '[Services]' "FeedBase=http://127.0.0.1:$PORT" "DingTalkBase=http://127.0.0.1:$PORT" \
  '[Pelko]' '关键词=k0#k1#k2#k3#k4#k5#k6#k7#k8#k9' '扫描数量=1' '间隔时间=1' '分割符号=#' "推送=$push" 'Server酱='
start_x
start_app

starts=() stops=() restarts=() missed=0
for round in $(seq "$ROUNDS"); do
  before=$(service_events start)
  starts+=("$(answer_time toggle 5000)")
  # Into the pass: its first request out, then a random moment more.
  wait_for '[ "$(service_events start)" -gt "$before" ]' 10 || fail "no pass started in round $round"
  sleep "0.$((RANDOM % 9 + 1))"
  if [ "$(tail -n1 "$SERVICE_LOG" | cut -d' ' -f2)" = start ]; then
    stops+=("$(answer_time toggle 5000)")
  else
    missed=$((missed + 1))  # between requests or in the pause: not counted
    answer_time toggle 5000 >/dev/null
  fi
  if [ "$FILES" = full ]; then
    # Again at once, while the stopped run still writes its files; then stopped.
    restarts+=("$(answer_time toggle 5000)")
    sleep 0.2
    answer_time toggle 5000 >/dev/null
  fi
  sleep 0.3
done

summary() {
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '
    { v[NR] = $1; sum += $1 }
    END {
      if (NR == 0) { printf "%-30s no samples\n", name; exit }
      p90 = v[int((NR - 1) * 0.9) + 1]
      printf "%-30s n=%d  median %.1f ms  p90 %.1f ms  max %.1f ms  mean %.1f ms\n",
        name, NR, v[int((NR + 1) / 2)], p90, v[NR], sum / NR
    }'
}
echo "window_latency ($LAUNCHER, files $FILES): $ROUNDS rounds, 10 keywords x 200 ms per pass"
echo "  开始监控 (ms): ${starts[*]}"
echo "  停止监控 during a request (ms): ${stops[*]}"
summary "  开始监控" "${starts[@]}"
summary "  停止监控 during a request" "${stops[@]}"
if [ "$FILES" = full ]; then
  echo "  开始监控 while the last run ends (ms): ${restarts[*]}"
  summary "  开始监控 while the last ends" "${restarts[@]}"
  all=$(printf '%s\n' "${starts[@]}" "${stops[@]}" "${restarts[@]}" | sort -n | tail -n1)
  echo "  slowest answer ${all} ms (goal: 50 ms)"
fi
[ "$missed" -eq 0 ] || echo "  ($missed stops fell between requests and are left out)"
