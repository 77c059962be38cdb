#!/usr/bin/env bash
# What the program holds in memory and what a large store costs a pass:
# - the peak resident size (max RSS, /usr/bin/time -v) of a whole
#   `--headless --once` run against a loopback list API, for the program with
#   the window and, when it is there, for the windowless build beside it
#   (BUILD/headless/pelko-monitor);
# - the peak resident size of the window (VmHWM) once it has been opened
#   under Xvfb, has run one pass and waits for the next;
# - the time of a whole `--once` pass with 50 new rows against a store of
#   200,000 entries, as a ratio to the same pass against an empty store
#   (bench/store_scaling.py).
# Each RSS figure is the median of RUNS runs.
#
# usage: bench/memory.sh path/to/pelko-monitor [RUNS]
RUNS=${2:-5}
BENCH=$(cd "$(dirname "$0")" && pwd)
source "$BENCH/../tests/window/lib.sh"
BUILD=$(dirname "$PROGRAM")

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }

start_slow_services 0 ok
write_config '[Services]' "FeedBase=http://127.0.0.1:$PORT" \
  '[Pelko]' '关键词=k0#k1#k2' '扫描数量=1' '间隔时间=60' '分割符号=#' '推送=' 'Server酱='

# Max RSS in kB of one `--headless --once` run of the program in $APP_DIR.
headless_rss() {
  rm -f "$APP_DIR/已爆料商品.ini"
  (cd "$APP_DIR" && /usr/bin/time -v "./$1" --headless --once) >"$WORK/run.log" 2>&1 ||
    fail "the headless run failed: $(tail -n 5 "$WORK/run.log")"
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$WORK/run.log"
}

[ -x /usr/bin/time ] || fail "missing /usr/bin/time (Debian package time)"
samples=()
for _ in $(seq "$RUNS"); do samples+=("$(headless_rss pelko-monitor)"); done
headless=$(median "${samples[@]}")
echo "memory: --headless --once, program with the window: $(mb "$headless") max RSS (median of $RUNS)"
if [ -x "$BUILD/headless/pelko-monitor" ]; then
  cp "$BUILD/headless/pelko-monitor" "$APP_DIR/pelko-monitor-windowless"
  samples=()
  for _ in $(seq "$RUNS"); do samples+=("$(headless_rss pelko-monitor-windowless)"); done
  echo "memory: --headless --once, windowless build:       $(mb "$(median "${samples[@]}")") max RSS (median of $RUNS)"
  rm -f "$APP_DIR/pelko-monitor-windowless"
fi

# The window: opened, one pass run, then its peak read while it waits.
start_x
samples=()
for _ in $(seq "$RUNS"); do
  rm -f "$APP_DIR/已爆料商品.ini"
  before=$(service_events start)
  start_app
  click toggle
  wait_for '[ "$(service_events start)" -ge $((before + 3)) ] && [ -s "$APP_DIR/已爆料商品.ini" ]' 20 ||
    fail "the window ran no pass within 20 s"
  sleep 1
  samples+=("$(awk '/^VmHWM:/ { print $2 }' "/proc/$APP_PID/status")")
  click toggle
  close_window
  expect_exit_ok 10
done
window=$(median "${samples[@]}")
echo "memory: window after one pass:                     $(mb "$window") peak RSS (median of $RUNS)"

# The store: 50 new rows against 0 and 200,000 entries.
ratio=$(python3 "$BENCH/store_scaling.py" "$BUILD" --sizes 0,200000 --runs 9 | tee "$WORK/store.log" |
  sed -n 's/.*rows new .*200000: \([0-9.]*\).*/\1/p')
sed 's/^/  /' "$WORK/store.log"
echo "store: a pass with 50 new rows, 200,000 entries against none: ${ratio}x (whole --once runs)"
