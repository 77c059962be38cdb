#!/usr/bin/env bash
# 登录系统时自动启动: ticked and saved, the user's session starts this
# program (an XDG autostart entry on Linux, the Run key under wine); unticked
# and saved, it no longer does.  A new start shows what the system holds.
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
  *pelko-monitor*) ;;
  *) fail "the session would start '$(autostart_command)'" ;;
esac
close_window
expect_exit_ok 15

start_app
# Shown ticked again: one click unticks it.
click autostart
click save
wait_for '[ -z "$(autostart_command)" ]' 10 || fail "unticked and saved, the session still starts '$(autostart_command)'"
