#!/usr/bin/env bash
# What the program holds in memory and what a large store costs a pass:
# - the peak resident size (max RSS, /usr/bin/time -v) of a whole
#   `--headless --once` run against a loopback list API, for the program with
#   the window and, when it is there, for the windowless build beside it
#   (BUILD/headless/pelko-monitor);
# - the same for a run whose store already holds 200,000 entries (400
#   shops): the run marks new rows, so its closing fold rewrites the store;
# - the peak resident size of the window (VmHWM) once it has been opened
#   under Xvfb, has run one pass and waits for the next;
# - the same when that pass ran over TLS: the list API and the push target
#   are a loopback HTTPS server with a certificate of its own, trusted
#   through PELKO_CA_FILE, so that what the TLS library holds is counted
#   (a build that does not honour PELKO_CA_FILE has no such figure);
# - the time of a whole `--once` pass with 50 new rows against a store of
#   200,000 entries, as a ratio to the same pass against an empty store
#   (bench/store_scaling.py).
# Each figure is printed beside its goal, whether it meets it, and the same
# figure of the build of an older commit (OLD_COMMIT, db3b88e by default: the
# build these goals were set against), built once into BUILD/bench-old; "-"
# skips it.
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
# The list API and the push target at $1.  A push target is set: a headless
# run without one refuses to start.
config_for() {
  write_config '[Services]' "FeedBase=$1" "DingTalkBase=$1" \
    '[Pelko]' '关键词=k0#k1#k2' '扫描数量=1' '间隔时间=60' '分割符号=#' '推送=TOKEN' 'Server酱='
}
config_for "http://127.0.0.1:$PORT"

# The same services over HTTPS, with a certificate made for the run.
command -v openssl >/dev/null || fail "missing openssl (the command) for the HTTPS services' certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1" -keyout "$WORK/tls-key.pem" -out "$WORK/tls-cert.pem" \
  >"$WORK/openssl.log" 2>&1 || fail "openssl could not make a certificate: $(cat "$WORK/openssl.log")"
TLS_LOG="$WORK/tls-services.log"
: >"$TLS_LOG"
python3 "$HERE/slow_services.py" "$WORK/tls-port" "$TLS_LOG" 0 ok "$WORK/tls-cert.pem" "$WORK/tls-key.pem" \
  2>"$WORK/tls-services.err" &
TLS_PID=$!
stop_tls_services() { kill "$TLS_PID" 2>/dev/null; wait "$TLS_PID" 2>/dev/null || true; }
on_exit stop_tls_services
wait_for '[ -s "$WORK/tls-port" ]' 10 || fail "the HTTPS services did not start: $(cat "$WORK/tls-services.err")"
TLS_PORT=$(cat "$WORK/tls-port")
[ -x /usr/bin/time ] || fail "missing /usr/bin/time (Debian package time)"
start_x

# A store of 200,000 entries, in code page 936 with CR LF, as a store a
# long-running folder holds.
python3 - "$WORK/store-200k.ini" <<'PY'
import sys
sections = {}
for n in range(200000):
    sections.setdefault(n % 400, []).append("%d=爆料人%d" % (n, n % 977))
lines = []
for shop in sorted(sections):
    lines.append("[商城%d]" % shop)
    lines.extend(sections[shop])
open(sys.argv[1], "wb").write(("\r\n".join(lines) + "\r\n").encode("gbk"))
PY

# Max RSS in kB of one `--headless --once` run of PROGRAM; with a second
# argument, that file is the store the run starts with.
headless_rss() {
  rm -f "$APP_DIR"/已爆料商品.ini* "$APP_DIR"/待推送.ini* "$APP_DIR"/爆料记录.txt*
  if [ -n "${2:-}" ]; then cp "$2" "$APP_DIR/已爆料商品.ini"; fi
  cp "$1" "$APP_DIR/measured"
  (cd "$APP_DIR" && /usr/bin/time -v ./measured --headless --once) >"$WORK/run.log" 2>&1 ||
    fail "the headless run failed: $(tail -n 5 "$WORK/run.log")"
  rm -f "$APP_DIR/measured"
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$WORK/run.log"
}

# Median max RSS of RUNS headless runs of $1 (with the store $2, if given).
headless_median() {
  local samples=() _
  for _ in $(seq "$RUNS"); do samples+=("$(headless_rss "$@")"); done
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
    # The pass's marks: in the store's journal, or, for a build that
    # keeps no journal, in the store itself.
    wait_for '[ "$(service_events start)" -ge $((before + 3)) ] &&
      { [ -s "$APP_DIR/已爆料商品.ini-journal" ] || [ -s "$APP_DIR/已爆料商品.ini" ]; }' 20 ||
      fail "the window ran no pass within 20 s"
    sleep 1
    samples+=("$(awk '/^VmHWM:/ { print $2 }' "/proc/$APP_PID/status")")
    click toggle
    close_window
    expect_exit_ok 10
  done
  median "${samples[@]}"
}

# The same, with the pass over TLS (in a subshell: the settings of the
# plain services come back after it).
window_tls_median() (
  config_for "https://127.0.0.1:$TLS_PORT"
  SERVICE_LOG=$TLS_LOG
  export PELKO_CA_FILE="$WORK/tls-cert.pem"
  window_median "$1"
)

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
  into[large]=$(mb "$(headless_median "$2" "$WORK/store-200k.ini")")
  into[window]=$(mb "$(window_median "$2")")
  into[window_tls]="-"
  if grep -q PELKO_CA_FILE "$2"; then
    into[window_tls]=$(mb "$(window_tls_median "$2")")
    config_for "http://127.0.0.1:$PORT"
  fi
  into[store]="$(store_ratio "$build")x"
}
echo "store, this build:" >&2
measure now "$NEW_PROGRAM"
old[headless]="-" old[windowless]="-" old[large]="-" old[window]="-" old[window_tls]="-" old[store]="-"
if [ -n "$OLD_PROGRAM" ]; then
  echo "store, the build of $OLD_COMMIT:" >&2
  measure old "$OLD_PROGRAM"
fi

# Whether this build's figure ("12.3 MB", "1.2x", "-") is within the goal
# ("<= 14 MB"): "met", "missed", or "-" when there is no figure.
verdict() {
  awk -v figure="$1" -v goal="$2" 'BEGIN {
    if (figure !~ /^[0-9]/) { print "-"; exit }
    split(goal, g, " ")
    print (figure + 0 <= g[2] + 0) ? "met" : "missed"
  }'
}
row() { printf '%-52s %-10s %-14s %-10s %s\n' "$@"; }
figures() { row "$1" "$2" "${old[$3]}" "${now[$3]}" "$(verdict "${now[$3]}" "$2")"; }
echo
row "memory (max RSS, median of $RUNS) and store" "goal" "${OLD_COMMIT}" "this build" "verdict"
figures "--headless --once, program with the window" "<= 12 MB" headless
figures "--headless --once, windowless build" "<= 12 MB" windowless
figures "--headless --once, store of 200,000 entries" "<= 14 MB" large
figures "window after one pass (VmHWM)" "<= 13.5 MB" window
figures "window after one pass over TLS (VmHWM)" "<= 13.5 MB" window_tls
figures "pass, 50 new rows, 200,000 entries against none" "<= 1.5x" store
