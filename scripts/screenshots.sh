#!/usr/bin/env bash
# Starts each window of the suite on a virtual display and saves a picture of it into docs/:
#   docs/settings_window.png   the settings window (imgmill_gui)
#   docs/stopper_message.png   the stopper's message when no converter is scanning
#   docs/converter_window.png  the converter's progress window with its closing question
#   docs/progress_window.png   the progress window caught in the middle of a job of many files
#   docs/installer.png         the install wizard, once it is built
#   docs/file_selection.png    the settings window's file selection dialog "Select"
#   docs/settings_window_tabs.png  the settings window with its Output and PDF tabs in front
#   docs/settings_window_jpeg.png  the settings window with its Behaviour and JPEG tabs in front
#   docs/settings_window_scale2.png  the settings window on a 1366x768 screen at scale factor 2
# Uses the programs of build/dist/ (BUILD_DIR to use another build folder); build them first.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="${BUILD_DIR:-$root/build}/dist"
docs="$root/docs"

packages=(xvfb x11-apps x11-utils imagemagick)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A private display.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
done
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

# An installed folder of its own, so that the settings file of build/dist/ stays as it is.
install="$work/install"
mkdir -p "$install" "$work/photos" "$work/converted"
for program in imgmill_gui Pixavo_imgmill stopper installer; do
    [ -x "$dist/$program" ] && cp "$dist/$program" "$install/"
done
cp "$dist"/*.so "$install/" # the converter's window and PDF libraries
cp "$root"/samples/*.jpg "$work/photos/"
cat >"$install/Pixavo_imgmill.ini" <<INI
[FOLDERS]
source=$work/photos
target=$work/converted
[PARAMS]
recurse=1
image_type=7
[PDF]
name=album
[MISC]
tooltips=1
INI

# Waits for a shown window with the given title and prints its id (the newest when there are
# several).
window_id() {
    local title="$1"
    for _ in $(seq 150); do
        local id=""
        for candidate in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\": (" |
            awk '{print $1}'); do
            if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                id="$candidate"
            fi
        done
        if [ -n "$id" ]; then
            sleep 1 # let it paint
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Starts a program, pictures the screen around its windows (the display holds nothing else) and
# ends the program.
shoot() {
    local title="$1" picture="$2" settle="$3"
    shift 3
    "$@" >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep "$settle"
    if window_id "$title" >/dev/null; then
        import -window root -trim +repage "$docs/$picture"
        echo "saved docs/$picture"
    else
        echo "no window \"$title\" from $1" >&2
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

mkdir -p "$docs"
shoot "Pixavo_imgmill Monitor" settings_window.png 0 "$install/imgmill_gui"
shoot "Pixavo_imgmill" stopper_message.png 0 "$install/stopper"
# The sample job takes a moment; then the closing question stands over the progress window.
shoot "Pixavo_imgmill" converter_window.png 3 "$install/Pixavo_imgmill" Y

# The progress window in the middle of a job of 40 files: the conversion workers are held at the
# gate (PIXAVO_IMGMILL_WORKER_GATE) once 12 files are let through; the window is cut out of the
# screen.
mkdir -p "$work/many" "$work/many_converted"
for n in $(seq -w 1 40); do
    cp "$root/samples/meadow.jpg" "$work/many/IMG_2026_$n.jpg"
done
cp "$install/Pixavo_imgmill.ini" "$work/sample.ini"
cat >"$install/Pixavo_imgmill.ini" <<INI
[FOLDERS]
source=$work/many
target=$work/many_converted
[PARAMS]
image_type=7
threads=2
INI
mkfifo "$work/gate"
sleep infinity 7<>"$work/gate" & # holds the gate open, so that the workers wait at it
pids+=($!)
printf '%.0s+' $(seq 12) >"$work/gate"
PIXAVO_IMGMILL_WORKER_GATE="$work/gate" "$install/Pixavo_imgmill" Y >/dev/null 2>&1 &
pids+=($!)
if id="$(window_id "Pixavo_imgmill")"; then
    for _ in $(seq 100); do
        [ "$(ls "$work/many_converted" | wc -l)" -ge 12 ] && break
        sleep 0.1
    done
    sleep 1 # let it paint the last changes
    import -window "$id" "$docs/progress_window.png"
    echo "saved docs/progress_window.png"
else
    echo "no progress window" >&2
fi
kill "${pids[-1]}" 2>/dev/null || true
wait "${pids[-1]}" 2>/dev/null || true
cp "$work/sample.ini" "$install/Pixavo_imgmill.ini"

if [ -x "$install/installer" ]; then
    shoot "Pixavo_imgmill - Install wizzard" installer.png 0 "$install/installer"
fi

# The file selection dialog over the sample photos (with a subfolder), grid lines on.
picker="${BUILD_DIR:-$root/build}/tests/settings_window/picker_screenshot"
if [ -x "$picker" ]; then
    mkdir -p "$work/photos/more"
    cp "$root"/samples/*.jpg "$work/photos/more/"
    "$picker" "$install" "$work/photos" "$docs/file_selection.png" && echo "saved docs/file_selection.png"
fi

# The settings window with other tabs in front.
tabs="${BUILD_DIR:-$root/build}/tests/settings_window/tab_screenshot"
if [ -x "$tabs" ]; then
    "$tabs" "$install" Output PDF "$docs/settings_window_tabs.png" &&
        echo "saved docs/settings_window_tabs.png"
    "$tabs" "$install" Behaviour JPEG "$docs/settings_window_jpeg.png" &&
        echo "saved docs/settings_window_jpeg.png"
fi

# The settings window on a small screen at double scale: it opens on the screen, made smaller, with
# the panels of its tabs scrolling. The picture is the whole screen.
small=":$((200 + RANDOM % 100))"
Xvfb "$small" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    DISPLAY="$small" xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY="$small" QT_SCALE_FACTOR=2 "$install/imgmill_gui" >/dev/null 2>&1 &
gui=$!
pids+=("$gui")
if DISPLAY="$small" window_id "Pixavo_imgmill Monitor" >/dev/null; then
    DISPLAY="$small" import -window root "$docs/settings_window_scale2.png"
    echo "saved docs/settings_window_scale2.png"
else
    echo "no settings window at scale 2" >&2
fi
kill "$gui" 2>/dev/null || true
wait "$gui" 2>/dev/null || true
