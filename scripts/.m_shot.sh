#!/usr/bin/env bash
# Starts the workstation on a virtual X display with fresh temporary
# folders, waits, and saves a picture of the whole screen.
#   scripts/screenshot OUT.png [SECONDS] [--demo] [--keys "AT:KEY ..."]
#                      [--layout LAYOUTS] [--settings FILE.reg] [-- ARGS for velmora]
# --demo selects the demo amplifier; --keys presses keys in the main window
# AT seconds after the start (e.g. "3:F5 5:F6"), before the picture, with
# xdotool's key names (a KEY "click:X,Y" clicks the screen there instead,
# "dblclick:X,Y" double-clicks it, "rclick:X,Y" clicks the right button,
# "down:X,Y" presses the left button there, "move:X,Y" moves the mouse and
# "up" releases the button, so that a drag can be seen while it lasts);
# --layout sets the keyboard layouts (e.g. "ru,us": the first one active);
# --settings starts from a settings file of one's own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out=$(realpath -m "${1:?usage: scripts/screenshot OUT.png [SECONDS] [--demo] [--keys \"AT:KEY ...\"] [--layout L] [--settings F] [-- ARGS]}")
shift
wait_s=8
if [[ $# -gt 0 && "$1" != --* ]]; then wait_s=$1; shift; fi
demo=0 keys="" layout="" settings=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --demo) demo=1; shift ;;
    --keys) keys=${2:?--keys needs a list}; shift 2 ;;
    --layout) layout=${2:?--layout needs layouts}; shift 2 ;;
    --settings) settings=$(realpath "${2:?--settings needs a file}"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done

: # set up already
: # built already
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
       VELMORA_REGISTRY="$home/config/registry.reg" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
if [[ -n "$settings" ]]; then
  mkdir -p "$(dirname "$VELMORA_REGISTRY")" && install -m 600 "$settings" "$VELMORA_REGISTRY"
fi
(( demo )) && vm_demo_settings "$VELMORA_REGISTRY"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  [[ -n "$5" ]] && setxkbmap -layout "$5"
  "$1" "${@:6}" & pid=$!
  elapsed=0
  for step in $4; do
    at=${step%%:*} key=${step#*:}
    (( at > elapsed )) && sleep $((at - elapsed)) && elapsed=$at
    case "$key" in
      click:*|rclick:*|dblclick:*|down:*|move:*) xy=${key#*:}; xdotool mousemove --sync "${xy%,*}" "${xy#*,}" ;;
    esac
    case "$key" in
      click:*) xdotool click 1; continue ;;
      rclick:*) xdotool click 3; continue ;;
      dblclick:*) xdotool click --repeat 2 1; continue ;;
      down:*) xdotool mousedown 1; continue ;;
      move:*) continue ;;
      up) xdotool mouseup 1; continue ;;
    esac
    win=$(xdotool search --pid "$pid" --onlyvisible | tail -1)
    [[ -n "$win" ]] && xdotool windowfocus --sync "$win" key "$key"
  done
  (( $2 > elapsed )) && sleep $(($2 - elapsed))
  import -window root "$3"
  kill -TERM "$pid"; wait "$pid" || true
' _ "$top/build/shell/velmora" "$wait_s" "$out" "$keys" "$layout" "$@"
echo "saved $out"
