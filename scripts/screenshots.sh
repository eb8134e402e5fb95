#!/usr/bin/env bash
# Takes the documentation's pictures from the real program under a virtual display, so that they
# can be retaken after any change to the windows:
#   docs/images/main-window.png            the main window as it opens
#   docs/images/advanced-configuration.png  Configuration > Advanced Configuration
#
#   scripts/screenshots.sh      (BUILD_DIR defaults to build/, SHOTS_DIR to docs/images)
#
# Needs a built program (scripts/build.sh) and Xvfb, xdotool and ImageMagick's import
# (scripts/install-deps.sh installs them). The program runs from a copy of build/app with a
# fresh configuration, so the build tree and any real configuration stay untouched.
# The pictures of the window during an import come from scripts/import-screenshots.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
SHOTS_DIR=${SHOTS_DIR:-$ROOT/docs/images}
WAIT_SECONDS=${SHOTS_WAIT_SECONDS:-60}

die() { echo "screenshots: $*" >&2; exit 1; }

[ -x "$BUILD_DIR/app/K52907" ] || die "no program in $BUILD_DIR/app: run scripts/build.sh first"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
cleanup() {
    [ -z "$APP_PID" ] || kill "$APP_PID" 2>/dev/null || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

cp -a "$BUILD_DIR/app" "$WORK/app"
rm -rf "$WORK/app/K52907.xml" "$WORK/app/K52907.log_handle" "$WORK/app/log"

# Xvfb chooses a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq "$WAIT_SECONDS"); do
    [ -s "$WORK/display" ] && break
    sleep 1
done
[ -s "$WORK/display" ] || die "Xvfb did not start: $(cat "$WORK/xvfb.log")"
DISPLAY=":$(head -n 1 "$WORK/display")"
export DISPLAY

# Finds the visible window whose title matches the pattern, waiting for it to appear.
find_window() {
    timeout "$WAIT_SECONDS" xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

# Gives the window time to paint, then saves it.
shoot() {
    sleep 2
    import -window "$1" "$2"
    echo "saved $2"
}

mkdir -p "$SHOTS_DIR"
(cd "$WORK/app" && QT_QPA_PLATFORM=xcb exec ./K52907 >"$WORK/app.out" 2>&1) &
APP_PID=$!

main=$(find_window "Interactive Mode") || die "the main window did not open: $(cat "$WORK/app.out")"
shoot "$main" "$SHOTS_DIR/main-window.png"

# Configuration > Advanced Configuration, through the menu's keyboard accelerators.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+c
sleep 1
xdotool key a
dialog=$(find_window "^Advanced Configuration$") || die "the advanced configuration dialog did not open"
shoot "$dialog" "$SHOTS_DIR/advanced-configuration.png"
