#!/usr/bin/env bash
# 登录系统时自动启动: ticked and saved, the user's session starts this
# program (an XDG autostart entry on Linux, the Run key under wine) with
# --start, which starts monitoring at once: nobody clicks 开始监控 after a
# reboot.  Unticked and saved, the session no longer starts it.  A new start
# shows what the system holds.
source "$(dirname "$0")/lib.sh"

ENTRY="$XDG_CONFIG_HOME/autostart/pelko-monitor.desktop"
# Whether the session would start the program, and with what.
autostart_command() {
  if [ "$LAUNCHER" = wine ]; then
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v PelkoMonitor 2>/dev/null |
      tr -d '\r' | sed -n 's/.*REG_SZ *//p'
  elif [ -f "$ENTRY" ] && ! grep -q '^Hidden=true' "$ENTRY"; then
    sed -n 's/^Exec=//p' "$ENTRY"
  fi
}

start_x
start_app
[ -z "$(autostart_command)" ] || fail "set to start with the session before anything was asked"
click autostart
click save
wait_for '[ -n "$(autostart_command)" ]' 10 || fail "ticked and saved, the session does not start the program"
case "$(autostart_command)" in
  *pelko-monitor*" --start") ;;
  *) fail "the session would start '$(autostart_command)', which does not start monitoring" ;;
esac
close_window
expect_exit_ok 15

start_app
# Shown ticked again: one click unticks it.
click autostart
click save
wait_for '[ -z "$(autostart_command)" ]' 10 || fail "unticked and saved, the session still starts '$(autostart_command)'"

close_window
expect_exit_ok 15

# Started as the session starts it: monitoring runs without a click.  The
# list is a closed loopback port, so the pass ends at once and the line
# counts down to the next one.
write_config '[Services]' 'FeedBase=http://127.0.0.1:9' 'DingTalkBase=http://127.0.0.1:9' \
  'ServerChanBase=http://127.0.0.1:9' '[Pelko]' '关键词=k' '扫描数量=1' '间隔时间=3600' '分割符号=#' '推送=T' 'Server酱='
export PELKO_STATUS_LOG=status.log
APP_ARGS=(--start)
start_app
wait_for 'grep -q "下轮" "$APP_DIR/status.log" 2>/dev/null' 20 ||
  fail "started with --start, monitoring did not start: $(cat "$APP_DIR/status.log" 2>/dev/null)"
close_window
expect_exit_ok 15
