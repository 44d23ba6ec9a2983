#!/usr/bin/env bash
# Renders the main window, the update-URL editor and its open provider list,
# the open tray menu and the information window under Xvfb with a tray host into docs/screenshots/*.png,
# for the README: the German interface into docs/screenshots/, the English one
# into docs/screenshots/en/.
#
#   scripts/screenshots.sh [BUILD-DIR [LANGUAGE...]]     (default: build de en)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build}")
shift $(($# > 0 ? 1 : 0))
if (($# > 0)); then languages=("$@"); else languages=(de en); fi
for language in "${languages[@]}"; do
  [[ $language == de || $language == en ]] ||
    { echo "screenshots: no language $language (de or en)" >&2; exit 2; }
done
for tool in Xvfb trayer xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool missing (scripts/install-deps.sh --tests)" >&2; exit 1; }
done
[[ -x $build/pelorus && -f $build/pelorus-gui.so ]] ||
  { echo "screenshots: build first (no pelorus or pelorus-gui.so in $build)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(head -n 1 "$work/display")
trayer --edge top --align right --widthtype request --height 24 --SetDockType false >/dev/null 2>&1 &
pids+=($!)

mkdir -p "$work/app" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/pelorus" "$build/pelorus-gui.so" "$work/app/"
printf '\xef\xbb\xbf\r\nNAME = home\r\nHOST = myhost.ddnss.de\r\nUURL = https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>\r\nUSER = me\r\nPASS = secret\r\nSSL = 1\r\nTIMER = 0\r\n' \
  >"$work/app/home.cfg"

# wait_for, popup_window and icon below; each language starts the program anew.
shoot() {  # shoot LANGUAGE OUT-DIR
local locale=C.UTF-8
[[ $1 == de ]] && locale=de_DE.UTF-8
out=$2
rm -rf "$work/app/Logs" "$work/app/IP"
(cd "$work/app" && HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
  LANG=$locale LANGUAGE= LC_ALL= LC_MESSAGES= exec ./pelorus -c home >/dev/null 2>&1) &
program=$!
pids+=($program)

wait_for() {  # wait_for CMD...: until CMD prints something, at most 10 s
  local result
  for _ in $(seq 200); do
    result=$("$@" 2>/dev/null || true)
    [[ -n $result ]] && { echo "$result"; return 0; }
    sleep 0.05
  done
  echo "screenshots: timed out waiting for: $*" >&2
  return 1
}
# The open list: the program's one window besides these two and the tray icon.
popup_window() { for w in $(xdotool search --onlyvisible --class '^pelorus$'); do
  [[ $w == "$main" || $w == "$editor" ]] && continue
  eval "$(xdotool getwindowgeometry --shell "$w")"; ((Y >= 24)) && echo "$w"; done; }
icon() { for w in $(xdotool search --onlyvisible --class '^pelorus$'); do
  eval "$(xdotool getwindowgeometry --shell "$w")"; ((Y < 24)) && echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"; done; }

read -r ix iy < <(wait_for icon)
xdotool mousemove "$ix" "$iy" click 1
main=$(wait_for xdotool search --onlyvisible --name '^Pelorus$' | head -n 1)
sleep 0.5
mkdir -p "$out"
import -window "$main" "$out/main-window.png"

# Shortcuts act on the active window; give Qt a moment to see the focus arrive.
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key --clearmodifiers ctrl+u
editor=$(wait_for sh -c "xdotool search --onlyvisible --name '^Pelorus\$' | grep -v '^$main\$'" | head -n 1)
sleep 0.5
import -window "$editor" "$out/url-editor.png"

# The provider list open over the editor, with a provider chosen: the main
# window goes out of the way, then Duck DNS is chosen and the list opened again.
xdotool windowmove "$main" 0 420
xdotool windowmove "$editor" 72 60
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$editor")"
ex=$X ey=$Y ew=$WIDTH eh=$HEIGHT
xdotool mousemove $((ex + 195)) $((ey + 77)) click 1
sleep 0.5
xdotool type --delay 50 "Duck"
xdotool key Return
sleep 0.3
xdotool mousemove $((ex + 195)) $((ey + 77)) click 1
popup=$(wait_for popup_window | head -n 1)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$popup")"
top=$((Y < ey ? Y : ey)) bottom=$((Y + HEIGHT > ey + eh ? Y + HEIGHT : ey + eh))
import -window root -crop "${ew}x$((bottom - top))+$ex+$top" +repage "$out/provider-list.png"
# The open list stands its current entry over the box: a click there closes it.
xdotool mousemove $((ex + 195)) $((ey + 77)) click 1
xdotool windowfocus --sync "$editor"
sleep 0.3
xdotool key Escape
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Escape  # the main window hides; the menu is shown on its own

xdotool mousemove "$ix" "$iy" click 3
sleep 0.7
# The menu opens below the tray icon at the right edge: take that corner.
import -window root -crop 260x230+540+0 +repage "$out/tray-menu.png"
xdotool key Escape

# The information window, opened from the tray menu ("Information" is its first entry).
sleep 0.3
xdotool mousemove "$ix" "$iy" click 3
sleep 0.7
xdotool key Down Return
info=$(wait_for xdotool search --onlyvisible --name '^Pelorus$' | head -n 1)
sleep 0.5
import -window "$info" "$out/info-window.png"
echo "screenshots: wrote $out/main-window.png, url-editor.png, provider-list.png, tray-menu.png, info-window.png"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
}

for language in "${languages[@]}"; do
  if [[ $language == de ]]; then
    shoot de "$root/docs/screenshots"
  else
    shoot en "$root/docs/screenshots/en"
  fi
done
