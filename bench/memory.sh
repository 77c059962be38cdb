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
# Each figure is printed beside the goal and beside the same figure of the
# build of an older commit (OLD_COMMIT, db3b88e by default: the build these
# goals were set against), built once into BUILD/bench-old; "-" skips it.
# Each RSS figure is the median of RUNS runs.
#
# usage: bench/memory.sh path/to/pelko-monitor [RUNS] [OLD_COMMIT]
RUNS=${2:-5}
OLD_COMMIT=${3:-db3b88e}
BENCH=$(cd "$(dirname "$0")" && pwd)
source "$BENCH/../tests/window/lib.sh"
BUILD=$(dirname "$PROGRAM")
NEW_PROGRAM=$PROGRAM

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }

start_slow_services 0 ok
# A push target is set: a headless run without one refuses to start.
write_config '[Services]' "FeedBase=http://127.0.0.1:$PORT" "DingTalkBase=http://127.0.0.1:$PORT" \
  '[Pelko]' '关键词=k0#k1#k2' '扫描数量=1' '间隔时间=60' '分割符号=#' '推送=TOKEN' 'Server酱='
[ -x /usr/bin/time ] || fail "missing /usr/bin/time (Debian package time)"
start_x

# Max RSS in kB of one `--headless --once` run of PROGRAM.
headless_rss() {
  rm -f "$APP_DIR"/已爆料商品.ini* "$APP_DIR"/待推送.ini* "$APP_DIR"/爆料记录.txt*
  cp "$1" "$APP_DIR/measured"
  (cd "$APP_DIR" && /usr/bin/time -v ./measured --headless --once) >"$WORK/run.log" 2>&1 ||
    fail "the headless run failed: $(tail -n 5 "$WORK/run.log")"
  rm -f "$APP_DIR/measured"
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$WORK/run.log"
}

# Median max RSS of RUNS headless runs of $1.
headless_median() {
  local samples=() _
  for _ in $(seq "$RUNS"); do samples+=("$(headless_rss "$1")"); done
  median "${samples[@]}"
}

# The window of $1: opened, one pass run, then its peak read while it waits;
# the median of RUNS runs.  The window tests copy the program beside its
# config.ini once, as they start: this one is put there for its turn.
window_median() {
  local samples=() _ before
  PROGRAM=$1
  launcher_prepare
  for _ in $(seq "$RUNS"); do
    rm -f "$APP_DIR"/已爆料商品.ini* "$APP_DIR"/待推送.ini* "$APP_DIR"/爆料记录.txt*
    before=$(service_events start)
    start_app
    click toggle
    wait_for '[ "$(service_events start)" -ge $((before + 3)) ] && [ -s "$APP_DIR/已爆料商品.ini-journal" ]' 20 ||
      fail "the window ran no pass within 20 s"
    sleep 1
    samples+=("$(awk '/^VmHWM:/ { print $2 }' "/proc/$APP_PID/status")")
    click toggle
    close_window
    expect_exit_ok 10
  done
  median "${samples[@]}"
}

# The ratio of a pass with 50 new rows against 200,000 entries to the same
# pass against none, for the program in build folder $1.
store_ratio() {
  python3 "$BENCH/store_scaling.py" "$1" --sizes 0,200000 --runs 9 | tee "$WORK/store.log" |
    sed -n 's/.*rows new .*200000: \([0-9.]*\).*/\1/p'
  sed 's/^/    /' "$WORK/store.log" >&2
}

OLD_PROGRAM=""
if [ "$OLD_COMMIT" != "-" ]; then
  OLD_PROGRAM=$(cd "$BENCH" && /usr/bin/python3 -c 'import sys, round_trips; print(round_trips.old_binary(sys.argv[1], sys.argv[2]))' \
    "$BUILD" "$OLD_COMMIT" | tail -n 1) || fail "could not build $OLD_COMMIT"
fi

declare -A now old
# The figures of the program $2, into the array named $1.
measure() {
  local -n into=$1
  local build
  build=$(dirname "$2")
  into[headless]=$(mb "$(headless_median "$2")")
  into[windowless]="-"
  [ -x "$build/headless/pelko-monitor" ] && into[windowless]=$(mb "$(headless_median "$build/headless/pelko-monitor")")
  into[window]=$(mb "$(window_median "$2")")
  into[store]="$(store_ratio "$build")x"
}
echo "store, this build:" >&2
measure now "$NEW_PROGRAM"
old[headless]="-" old[windowless]="-" old[window]="-" old[store]="-"
if [ -n "$OLD_PROGRAM" ]; then
  echo "store, the build of $OLD_COMMIT:" >&2
  measure old "$OLD_PROGRAM"
fi

row() { printf '%-52s %-9s %-14s %s\n' "$@"; }
echo
row "memory (max RSS, median of $RUNS) and store" "goal" "${OLD_COMMIT}" "this build"
row "--headless --once, program with the window" "<= 12 MB" "${old[headless]}" "${now[headless]}"
row "--headless --once, windowless build" "<= 12 MB" "${old[windowless]}" "${now[windowless]}"
row "window after one pass (VmHWM)" "<= 13.5 MB" "${old[window]}" "${now[window]}"
row "pass, 50 new rows, 200,000 entries against none" "<= 1.5x" "${old[store]}" "${now[store]}"
