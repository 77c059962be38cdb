#!/usr/bin/env bash
# The list of reports found, against loopback services: a pass finds three
# reports; the filters keep back the one holding a word to leave out and the
# one above the highest price, DingTalk gets the third; 重新推送 on a row's
# menu sends one kept back to DingTalk alone, not to a second robot whose
# line of 更多推送 takes another keyword, and says so.  The list shows all
# three, newest first; a double-click and Enter open a row's link (a stand-in
# for the desktop's opener records it); the list comes back after a restart
# from the history file; and a larger window gives the list the room.
# On Linux also: a column dragged wider keeps its width when the rows are
# replaced, the title's column takes the room a wider window gives, the row
# under the pointer shows in a tooltip, and with no opener on the PATH a
# double-click says so and shows the link.
source "$(dirname "$0")/lib.sh"

command -v python3 >/dev/null || fail "python3 is needed for the loopback services"
REQUESTS="$WORK/requests.log"
: >"$REQUESTS"
python3 - "$WORK/port" "$REQUESTS" "$WORK/newer" <<'PY' &
import http.server, json, os, sys
port_file, log, newer = sys.argv[1], sys.argv[2], sys.argv[3]
def row(i, title, price):
    return {"article_mall": "shop", "article_url": "https://deal.example/p/%d" % i, "article_subtitle": "",
            "article_title": title, "article_referrals": "r", "publish_date_lt": 1600000000,
            "article_pic": "https://img.example/1.jpg", "article_price": price, "article_id": str(i)}
ROWS = [row(1, "罗技鼠标", "99元"), row(2, "鼠标垫", "9"), row(3, "雷蛇鼠标", "599元包邮")]
class H(http.server.BaseHTTPRequestHandler):
    def answer(self, obj):
        body = json.dumps(obj).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        with open(log, "a") as f: f.write("GET %s\n" % self.path)
        # Once the test asks for it, the site lists a newer report first.
        rows = [row(4, "无线鼠标", "50元")] + ROWS if os.path.exists(newer) else ROWS
        self.answer({"error_code": 0, "data": {"rows": rows}})
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(log, "a") as f: f.write("POST %s %s\n" % (self.path, body.decode("utf-8", "replace").replace("\n", " ")))
        self.answer({"errcode": 0, "errmsg": "ok"})
    def log_message(self, *a):
        pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
open(port_file, "w").write(str(s.server_port))
s.serve_forever()
PY
SERVER_PID=$!
stop_server() { kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null || true; }
on_exit stop_server
wait_for '[ -s "$WORK/port" ]' 10 || fail "the loopback services did not start"
BASE="http://127.0.0.1:$(cat "$WORK/port")"

# The desktop's opener, as the program finds it on the PATH.
OPENED="$WORK/opened.log"
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$OPENED" >"$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

write_config '[Services]' "FeedBase=$BASE" "DingTalkBase=$BASE" \
  '[Pelko]' '关键词=鼠标' '扫描数量=3' '间隔时间=60' '分割符号=#' '推送=TOKEN12345678' 'Server酱=' '钉钉加签=' \
  '排除词=垫' '最高价格=100' '新关键词首轮不推=0' "更多推送=$BASE/robot/send?access_token=OTHERBOT99|关键词=键盘"
export PELKO_STATUS_LOG=status.log
STATUS="$APP_DIR/status.log"
HISTORY="$APP_DIR/爆料记录.txt"
start_x
start_app

# Where the column headings end: the x of each dark edge along a line
# through them, in a window $1 pixels wide.
heading_edges() {
  region_shot 0 486 "$1" 1 "$WORK/edges.ppm"
  convert "$WORK/edges.ppm" -colorspace gray -depth 8 gray:- | od -An -tu1 -v | tr -s ' ' '\n' | grep . |
    awk '$1 < 150 { printf "%s%d", sep, NR - 1; sep = " " }'
}
if [ "$LAUNCHER" = native ]; then
  edges=$(heading_edges 724)
  [ "$edges" = "118 188 258 408 468 538 608 698" ] || fail "the headings end at $edges"
  # 关键词's right edge, dragged 70 pixels to the right while the list is empty.
  xdotool mousemove --sync --window "$WIN" 187 493 mousedown 1 sleep 0.1 \
    mousemove --sync --window "$WIN" 220 493 sleep 0.1 mousemove --sync --window "$WIN" 257 493 sleep 0.1 mouseup 1
  sleep 0.3
  edges=$(heading_edges 724)
  [ "$edges" = "118 258 328 478 538 608 678" ] || fail "after a drag the headings end at $edges"
fi

click toggle
wait_for 'grep -qF "新3 送达1 待发0" "$STATUS" 2>/dev/null' 15 ||
  fail "no pass with three new reports and one delivery: $(cat "$STATUS" 2>/dev/null)"
[ "$(grep -c '^POST' "$REQUESTS")" -eq 1 ] || fail "expected one push, saw: $(grep '^POST' "$REQUESTS")"
grep '^POST' "$REQUESTS" | grep -q 'p/1' || fail "the push was not for the report within the filters"
sleep 0.5
keep_screenshot list
if [ "$LAUNCHER" = native ]; then
  edges=$(heading_edges 724)
  [ "$edges" = "118 258 328 478 538 608 678" ] || fail "once the rows came the headings end at $edges"
  # The first row under the pointer: after a second the whole row shows
  # below it, a line for each of its seven cells that hold text.
  xdotool mousemove --sync --window "$WIN" 300 510 sleep 0.1 mousemove --sync --window "$WIN" 302 511
  sleep 1.5
  import -window root "$WORK/root.png"
  read -r tip_w tip_h _ tip_y < <(convert "$WORK/root.png" -fill black +opaque "#FFFFBF" -trim \
    -format "%w %h %X %Y\n" info: 2>/dev/null | tr -d +)
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  [ "${tip_w:-1}" -gt 50 ] || fail "no tooltip under the pointer"
  [ "$tip_y" -ge $((Y + 515)) ] && [ "$tip_y" -le $((Y + 530)) ] || fail "the tooltip is at y $tip_y, not below the first row"
  [ "$tip_h" -ge 90 ] || fail "the tooltip is $tip_h pixels high: not a line per cell"
  xdotool mousemove $PARK_POINTER
fi

# The first row is the newest: the first the site lists, though the pass
# found all three at once.
ROW0_Y=510
ROW_H=${LIST_ROW_HEIGHT:-17}
double_click_at 300 "$ROW0_Y"
wait_for '[ -s "$OPENED" ]' 5 || fail "a double-click on the first row opened nothing"
[ "$(tail -n1 "$OPENED")" = "https://deal.example/p/1" ] || fail "the first row opened $(tail -n1 "$OPENED")"
click_at 300 $((ROW0_Y + 2 * ROW_H))
press Return
wait_for '[ "$(wc -l <"$OPENED")" -ge 2 ]' 5 || fail "Enter on the third row opened nothing"
[ "$(tail -n1 "$OPENED")" = "https://deal.example/p/3" ] || fail "the third row opened $(tail -n1 "$OPENED")"
press Up Return
wait_for '[ "$(wc -l <"$OPENED")" -ge 3 ]' 5 || fail "Up and Enter opened nothing"
[ "$(tail -n1 "$OPENED")" = "https://deal.example/p/2" ] || fail "Up and Enter opened $(tail -n1 "$OPENED")"

# 重新推送 from the second row's menu: the report a filter kept back goes to
# DingTalk at once, though monitoring waits out its pause.
right_click_at 300 $((ROW0_Y + ROW_H))
sleep 0.7
keep_screenshot resend-menu
click_at 330 $((ROW0_Y + ROW_H + 10))
wait_for '[ "$(grep -c "^POST" "$REQUESTS")" -ge 2 ]' 10 ||
  fail "重新推送 sent nothing: $(tail -n3 "$STATUS")"
grep '^POST' "$REQUESTS" | tail -n1 | grep -q 'p/2' || fail "重新推送 sent another report: $(grep '^POST' "$REQUESTS" | tail -n1)"
grep -qF "重新推送: 已加入待推送 (发往 钉钉), 马上发送" "$STATUS" || fail "重新推送 was not said: $(tail -n3 "$STATUS")"
sleep 0.5
! grep -q 'OTHERBOT99' "$REQUESTS" || fail "a robot routed to another keyword got a push: $(grep OTHERBOT99 "$REQUESTS")"

click toggle
# The end of monitoring folds the history's journal into the file.
wait_for '[ -f "$HISTORY" ] && [ "$(grep -c "^R" "$HISTORY")" -eq 3 ]' 5 || fail "the history file does not hold three reports"
iconv -f CP936 -t UTF-8 "$HISTORY" | grep -q "罗技鼠标.*" || fail "the history file is not code page 936 text"
grep -a "^R" "$HISTORY" | awk -F'\t' '$4 == "push" && $5 == "accepted"' | grep -q . || fail "no accepted report in the history"
grep -a "^R" "$HISTORY" | awk -F'\t' '$4 == "left-out" && $5 == "accepted"' | grep -q . ||
  fail "the report left out and sent again is not accepted in the history: $(grep -a "^R" "$HISTORY")"
grep -a "^R" "$HISTORY" | awk -F'\t' '$4 == "expensive"' | grep -q . || fail "no report above the price in the history"
close_window
expect_exit_ok 15

# Back after a restart: the rows come from the file, before any pass.
: >"$OPENED"
start_app
double_click_at 300 "$ROW0_Y"
wait_for '[ -s "$OPENED" ]' 5 || fail "after a restart the first row opened nothing"
[ "$(tail -n1 "$OPENED")" = "https://deal.example/p/1" ] || fail "after a restart the first row opened $(tail -n1 "$OPENED")"

# A larger window: the list takes the room, the controls stay.
if [ "$LAUNCHER" = native ]; then
  region_shot 8 9 712 470 "$WORK/controls-before.ppm"
  xdotool windowsize --sync "$WIN" 900 760
  sleep 0.5
  region_shot 8 9 712 470 "$WORK/controls-after.ppm"
  cmp -s "$WORK/controls-before.ppm" "$WORK/controls-after.ppm" || fail "the controls moved or changed when the window grew"
  # The title's column takes the 176 pixels more; the others keep their widths.
  edges=$(heading_edges 900)
  [ "$edges" = "118 188 258 584 644 714 784 874" ] || fail "in a wider window the headings end at $edges"
  import -window "$WIN" /tmp/deal-grown.png
  region_shot 850 700 1 1 "$WORK/corner.ppm"
  [ "$(convert "$WORK/corner.ppm" -depth 8 -format "%[hex:p{0,0}]" info:)" = FFFFFF ] ||
    { import -window "$WIN" /tmp/deal-grown.png; fail "the list did not grow into the lower right corner ($(convert "$WORK/corner.ppm" -format "%[hex:p{0,0}]" info:))"; }
fi

# The selection stays on its report when a pass puts a newer one above it.
# No opener on the PATH: a double-click says the browser did not open and
# shows the link to open by hand.
if [ "$LAUNCHER" = native ]; then
  # Row $1 (0: the first) is selected: mostly the selection's colour, not white.
  row_selected() {
    region_shot 10 $((505 + $1 * ROW_H)) 700 $((ROW_H - 2)) "$WORK/row.ppm"
    [ "$(convert "$WORK/row.ppm" -colorspace gray -format "%[fx:mean < 0.8]" info:)" = 1 ]
  }
  click toggle
  close_window
  expect_exit_ok 15
  : >"$STATUS" && : >"$OPENED"
  mkdir -p "$WORK/no-opener"
  PATH="$WORK/no-opener" launch_app
  wait_window || fail "no window after a start without an opener: $(cat "$WORK/app.log")"
  sleep 0.5
  click_at 300 "$ROW0_Y"
  row_selected 0 || fail "a click did not select the first row"
  touch "$WORK/newer"
  click toggle
  wait_for 'grep -qF "新1 " "$STATUS" 2>/dev/null' 15 || fail "no pass found the newer report: $(cat "$STATUS")"
  click toggle
  sleep 0.3
  row_selected 1 || fail "the selection did not follow its report down to the second row"
  row_selected 0 && fail "the newer report above came selected"
  windows=$(xdotool search --onlyvisible --name . | wc -l)
  double_click_at 300 $((ROW0_Y + ROW_H))
  wait_for 'grep -q "^message: 没能打开浏览器" "$STATUS"' 5 ||
    fail "a double-click with no opener said nothing: $(cat "$STATUS")"
  grep "^message: " "$STATUS" | grep -qF "https://deal.example/p/1" || fail "the message does not show the link: $(cat "$STATUS")"
  wait_for '[ "$(xdotool search --onlyvisible --name . | wc -l)" -gt "$windows" ]' 5 || fail "no message box on the screen"
  [ ! -s "$OPENED" ] || fail "something opened the link: $(cat "$OPENED")"
fi
