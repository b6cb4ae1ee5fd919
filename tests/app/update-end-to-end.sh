#!/usr/bin/env bash
# An update run with the real tool among three simulated drives, driven with
# the mouse and keyboard through xdotool on a virtual X display of its own
# (Xvfb): the first and third drives are checked and updated from one
# package, and each of them must receive exactly its own image.
#
# Every step waits for the state it needs (a window shown, a window gone)
# rather than for a time, so that a loaded machine only makes it slower.
#
#   update-end-to-end.sh SIMDRIVES SSDFLASHER WRITEPACKAGE
set -euo pipefail
simdrives=$1
tool=$2
writepackage=$3

work=$(mktemp -d)
app=""
xvfb=""
# The display server is waited for: one that is still going away removes
# the socket of the next server that takes its number.
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "end-to-end: $*" >&2
  exit 1
}

# Polls every 0.2 s, for at most two minutes, until the command succeeds.
poll() {
  for _ in $(seq 1 600); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# The id of a shown window with exactly this title (the newest when several).
shown_window() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1
}

has_window() {
  [ -n "$(shown_window "$1")" ]
}

no_window() {
  ! has_window "$1"
}

# Waits for a shown window with exactly this title and prints its id.
wait_window() {
  poll has_window "$1" || fail "no window titled '$1'"
  shown_window "$1"
}

# Presses a key in the window (there is no window manager to give it focus)
# and waits until the window is gone.
dismiss() {
  local title=$1 key=$2 id
  id=$(wait_window "$title")
  xdotool windowfocus --sync "$id" key "$key" 2>/dev/null || true
  poll no_window "$title" || fail "the window '$title' stayed"
}

click() {
  xdotool mousemove --window "$main" "$1" "$2" click 1
}

# Escape to the newest window of the file dialog (a message box of its own
# first); true once none is left.
file_dialog_closed() {
  has_window "Select Firmware File" || return 0
  xdotool windowfocus --sync "$(shown_window "Select Firmware File")" key Escape 2>/dev/null || true
  return 1
}

# Opens the firmware file dialog, types the file's path and waits for the
# confirmation. Keys that reach the dialog before it has taken the focus are
# lost on a loaded machine; the dialog then stays open (or names a file it
# cannot find), so it is closed with Escape and opened again.
choose_file() {
  local path=$1 dialog
  for _ in $(seq 1 5); do
    click "${update_button[@]}"
    dialog=$(wait_window "Select Firmware File")
    xdotool windowfocus --sync "$dialog" type --delay 5 "$path" 2>/dev/null || true
    xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
    for _ in $(seq 1 100); do
      has_window Warning && return 0
      sleep 0.2
    done
    poll file_dialog_closed || fail "the file dialog did not close"
  done
  fail "the file dialog never took $path"
}

# A display of its own: Xvfb takes a free number and writes it once it
# accepts connections (xvfb-run's number can be that of a server still going
# away, whose clients then find no display). Without -noreset the server
# starts afresh whenever its last client leaves, which each xdotool call is
# while the tool starts, and refuses the tool's connection meanwhile.
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display_ready() {
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
  [ "$(wc -l <"$work/display")" -ge 1 ]
}
poll display_ready || fail "Xvfb gave no display"
export DISPLAY=":$(head -1 "$work/display")"

# Positions in the 960x540 window: row check boxes and status icons, buttons.
checkbox_row1=(25 122)
checkbox_row3=(25 182)
status_row1=(59 122)
status_row3=(59 182)
update_button=(84 517)
exit_button=(910 517)

head -c 70000 /dev/urandom >"$work/a.vic"
head -c 5000 /dev/urandom >"$work/b.vic"
head -c 9000 /dev/urandom >"$work/c.vic"
"$writepackage" "$work/release.FFP" CFGB.7.300.vic="$work/b.vic" CFGA.7.300.vic="$work/a.vic" \
  CFGC.7.300.vic="$work/c.vic"

"$simdrives" --drive 0:config=CFGA --drive 1:config=CFGB --drive 2:config=CFGC \
  --expect-image 0="$work/a.vic" --expect-image 2="$work/c.vic" -- "$tool" &
app=$!
main=$(wait_window ssdflasher)

# The Update button does nothing while the first scan runs; once the scan has
# ended it refuses to start with no drive checked.
first_scan_ended() {
  click "${update_button[@]}"
  sleep 0.3
  has_window Error
}
poll first_scan_ended || fail "the first scan did not end"
dismiss Error Return

click "${checkbox_row1[@]}"
click "${checkbox_row3[@]}"
choose_file "$work/release.FFP"
dismiss Warning Return  # Proceed

# Each finished row shows its message on a click of its icon; the third
# drive is updated last.
for row in status_row3 status_row1; do
  declare -n position=$row
  message_shown() {
    click "${position[@]}"
    sleep 0.3
    [ -n "$(xdotool search --onlyvisible --name '^Upgrade process' 2>/dev/null)" ]
  }
  poll message_shown || fail "no message behind the icon ($row)"
  box=$(xdotool search --onlyvisible --name '^Upgrade process' 2>/dev/null | tail -1)
  title=$(xdotool getwindowname "$box")
  [ "$title" = "Upgrade process was successful." ] || fail "$row: '$title'"
  dismiss "$title" Return
done

click "${exit_button[@]}"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the tool failed or a drive did not receive its image (status $status)"
echo "end-to-end: both drives received their own image"
