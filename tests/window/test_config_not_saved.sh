#!/usr/bin/env bash
# The user hears of every config.ini that cannot be read or written:
# - a file mixing GBK and UTF-8 lines is named, with its line, when the
#   window opens; the boxes keep their defaults and 保存设置 does not write
#   over the file;
# - 保存设置 into a folder that cannot be written (a read-only mount) says
#   so with the file's path and what to do, and the file stays as it was.
# The message boxes' texts are read from PELKO_STATUS_LOG.
source "$(dirname "$0")/lib.sh"

export PELKO_STATUS_LOG="$WORK/status.log"
: >"$PELKO_STATUS_LOG"

windows() { xdotool search --onlyvisible --name . | wc -l; }
# A message box shown that holds $1.
said() { grep '^message: ' "$PELKO_STATUS_LOG" | grep -F -- "$1" >/dev/null; }
# The message box carries the window's title too: the main window is found
# again once it is closed.
close_message() {
  local open
  open=$(windows)
  press Return
  wait_for '[ "$(windows)" -lt "$open" ]' 5 || fail "the message did not close on Enter"
  WIN=$(xdotool search --onlyvisible --name "^${TITLE}\$" | head -n1)
}

start_x

# --- a file of both encodings ------------------------------------------------
{
  printf '[Pelko]\r\n' | iconv -f UTF-8 -t CP936
  printf '关键词=显卡\r\n' | iconv -f UTF-8 -t CP936
  printf '排除词=二手\r\n'  # retyped in a UTF-8 editor
} >"$CONFIG"
cp "$CONFIG" "$WORK/mixed.ini"
# The boxes are filled before the window shows: the message comes first,
# and the window once it is closed.
launch_app
# The file by its path as the program names it (a drive letter under wine).
wait_for 'said "config.ini 第3行是 UTF-8 编码"' 30 || fail "opening a mixed config.ini said nothing of line 3"
said "设置没有从这个文件读入" || fail "the message does not say the boxes were left as they were"
sleep 0.5
press Return
wait_window || fail "no window after the message was closed"
sleep 0.5
click save
wait_for 'said "设置没有保存: 这个文件有没能读入的内容"' 10 || fail "保存设置 over a mixed config.ini said nothing"
close_message
cmp -s "$WORK/mixed.ini" "$CONFIG" || fail "保存设置 wrote over the file it could not read"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""

# --- a folder that cannot be written -------------------------------------------
if [ "$LAUNCHER" = wine ]; then
  echo "$TEST_NAME ($LAUNCHER): read-only part skipped: the folder is made read-only by a Linux mount"
  exit 0
fi
# A file system of its own, mounted over the program's folder, so that it
# can be made read-only even for root; room for the program as the
# sanitizer build makes it (over 64 MB).
cp "$APP_DIR/pelko-monitor" "$WORK/program"
if ! mount -t tmpfs -o size=256m,mode=0755 tmpfs "$APP_DIR" 2>"$WORK/mount.log"; then
  echo "$TEST_NAME ($LAUNCHER): read-only part skipped: cannot mount a tmpfs ($(cat "$WORK/mount.log"))"
  exit 0
fi
unmount() { umount -l "$APP_DIR"; }
on_exit unmount
cp "$WORK/program" "$APP_DIR/pelko-monitor"
write_config '[Pelko]' '关键词=显卡' '扫描数量=5'
cp "$CONFIG" "$WORK/before.ini"
: >"$PELKO_STATUS_LOG"
start_app
said "" && fail "a message box opened with a config.ini that reads well"
before=$(windows)
mount -o remount,ro "$APP_DIR" || fail "cannot make the folder read-only"
click save
wait_for '[ "$(windows)" -gt "$before" ]' 10 || fail "保存设置 into a read-only folder opened no message box"
wait_for 'said "设置没有保存: 无法写入 $CONFIG。"' 5 || fail "the message does not name $CONFIG"
said "确认它所在的文件夹可以写入" || fail "the message does not say what to do"
close_message
cmp -s "$WORK/before.ini" "$CONFIG" || fail "config.ini changed"
