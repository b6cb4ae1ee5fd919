#!/usr/bin/env bash
# An update run with the real tool among three simulated drives, driven with
# the mouse and keyboard through xdotool on the X display it runs under
# (xvfb-run): the first and third drives are checked and updated from one
# package, and each of them must receive exactly its own image.
#
#   update-end-to-end.sh SIMDRIVES SSDFLASHER WRITEPACKAGE
set -euo pipefail
simdrives=$1
tool=$2
writepackage=$3

work=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "end-to-end: $*" >&2
  exit 1
}

# Waits for a window with exactly this title and prints its id.
wait_window() {
  local title=$1 id
  for _ in $(seq 1 300); do
    id=$(xdotool search --name "^${title}\$" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  fail "no window titled '$title'"
}

# Presses a key in the window (there is no window manager to give it focus).
press() {
  xdotool windowfocus --sync "$1" key "$2"
}

click() {
  xdotool mousemove --window "$main" "$1" "$2" click 1
}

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
for attempt in $(seq 1 120); do
  click "${update_button[@]}"
  error=$(xdotool search --name '^Error$' 2>/dev/null | head -1 || true)
  [ -n "$error" ] && break
  sleep 0.5
done
[ -n "$error" ] || fail "the first scan did not end"
press "$error" Return

click "${checkbox_row1[@]}"
click "${checkbox_row3[@]}"
click "${update_button[@]}"
dialog=$(wait_window "Select Firmware File")
xdotool windowfocus --sync "$dialog" type --delay 5 "$work/release.FFP"
press "$dialog" Return
press "$(wait_window Warning)" Return  # Proceed

# Each finished row shows its message on a click of its icon; the third
# drive is updated last.
for row in status_row3 status_row1; do
  declare -n position=$row
  box=""
  for attempt in $(seq 1 120); do
    click "${position[@]}"
    box=$(xdotool search --name '^Upgrade process' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.5
  done
  [ -n "$box" ] || fail "no message behind the icon ($row)"
  title=$(xdotool getwindowname "$box")
  [ "$title" = "Upgrade process was successful." ] || fail "$row: '$title'"
  press "$box" Return
  sleep 0.2
done

click "${exit_button[@]}"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the tool failed or a drive did not receive its image (status $status)"
echo "end-to-end: both drives received their own image"
