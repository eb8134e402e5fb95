#!/usr/bin/env bash
# An interactive Import All of many values under a virtual display, driven as a user would drive
# it (xdotool), with pictures of the main window while the values are written:
#   docs/images/main-window-import.png        the window while an import writes values
#   docs/images/main-window-import-menu.png   the Configuration menu opened during the write phase
#   (SHOTS_MODE=dialogs) docs/images/last-run-refused-save.png   a last-run save refused mid-import
#
#   scripts/import-screenshots.sh [N]   (N values, default 100000; BUILD_DIR defaults to build/,
#                                        SHOTS_DIR to docs/images, WORK_DIR to a fresh temp folder)
#
# Prints what it saw: how long a menu took to open during the write phase, how the activity list
# moved, and how long the import took. Needs a built program (scripts/build.sh), Xvfb, xdotool,
# ImageMagick's import and the local plant database (scripts/install-deps.sh installs them).
set -euo pipefail

N=${1:-100000}
M=50
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
SHOTS_DIR=${SHOTS_DIR:-$ROOT/docs/images}
WAIT_SECONDS=${SHOTS_WAIT_SECONDS:-600}
PLANTDB="$ROOT/plantdb/plantdb.sh"
GEN="$BUILD_DIR/helper/k52907_gen"

die() { echo "import-screenshots: $*" >&2; exit 1; }
[ -x "$BUILD_DIR/app/K52907" ] && [ -x "$GEN" ] || die "no program in $BUILD_DIR: run scripts/build.sh first"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done

REMOVE_WORK=""
[ -n "${WORK_DIR:-}" ] || REMOVE_WORK=1
WORK=${WORK_DIR:-$(mktemp -d)}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
[ "$(id -u)" -eq 0 ] && chmod o+x "$WORK"
DB="$WORK/plantdb"
XVFB_PID=""
APP_PID=""
cleanup() {
    [ -z "$APP_PID" ] || kill "$APP_PID" 2>/dev/null || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    "$PLANTDB" stop "$DB" >/dev/null 2>&1 || true
    [ -z "$REMOVE_WORK" ] || rm -rf "$WORK"
}
trap cleanup EXIT

# The plant database: the demo collector and two facilities of hourly variables, as the import
# benchmark seeds them (variable k goes to facility ((k-1) mod 2) + 1).
"$PLANTDB" start "$DB" >"$WORK/plantdb.settings"
"$PLANTDB" reset "$DB" >/dev/null
# shellcheck disable=SC1090
. <(grep -E '^(PROVIDER|DATASOURCE|CUSTOMIZATIONS|PASSWORD)=' "$WORK/plantdb.settings" | sed 's/^\([A-Z]*\)=\(.*\)$/DB_\1="\2"/')
sql() { "$PLANTDB" sql "$DB" "$1" -q -v ON_ERROR_STOP=1 -At "${@:2}"; }
sql QELROOT -v addend=5 <"$ROOT/plantdb/sql/demo_root.sql" >/dev/null
for f in 1 2; do
    "$PLANTDB" add-facility "$DB" "FAC$f" >/dev/null
    sql "FAC$f" -c "INSERT INTO settings (setting, curvalue) VALUES ('LockDate', '2000-01-01 00:00:00')
                    ON CONFLICT (setting) DO UPDATE SET curvalue = excluded.curvalue;
                    INSERT INTO vardesc (varid, varnum, name, vartype, units, decplaces, description,
                        source_cnn_approval, lims_loc, allowsymbol, limit_to_list, n4_interface_id, n4_enabled)
                    SELECT k, k, 'SHOT_H_' || k, 'H', 'degC', 2, 'shot', 0, 'P' || k, 0, 0, 1, -1
                      FROM generate_series($f, $M, 2) AS k;" >/dev/null
done

# The program, with a fixed date range so that no date dialog asks.
APP="$WORK/app"
IMPORT="$WORK/import"
rm -rf "$APP" "$IMPORT"
cp -a "$BUILD_DIR/app" "$APP"
rm -rf "$APP/log" "$APP"/*.xml "$APP"/*.log_handle
mkdir -p "$IMPORT"
"$GEN" data "$IMPORT/shot_001.ready" --id-count "$M" --id-prefix P --points $(((N + M - 1) / M)) --step 3600 \
    --pattern sine --base 50 --increment 12.5 >/dev/null
. "$ROOT/scripts/lib/service-config.sh"
write_service_config "$APP/K52907.xml" "$IMPORT" 0 60 1 1
sed -i "s|<OPTIONS>|<OPTIONS><NOIU><ASKFORDATES><HIDE_UI>TRUE</HIDE_UI><FIX_STARTDATE>01-01-2000 00:00:00</FIX_STARTDATE><FIX_ENDDATE>$(date '+%m-%d-%Y %H:%M:%S')</FIX_ENDDATE></ASKFORDATES></NOIU>|" "$APP/K52907.xml"

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 60); do [ -s "$WORK/display" ] && break; sleep 1; done
[ -s "$WORK/display" ] || die "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(head -n 1 "$WORK/display")"

(cd "$APP" && QT_QPA_PLATFORM=xcb exec ./K52907 >"$WORK/app.out" 2>&1) &
APP_PID=$!
main=$(timeout 60 xdotool search --sync --onlyvisible --name "Interactive Mode" | head -n 1) ||
    die "the main window did not open: $(cat "$WORK/app.out")"
LOG=""
for _ in $(seq 30); do LOG=$(ls -t "$APP"/log/* 2>/dev/null | head -n 1) && [ -n "$LOG" ] && break; sleep 1; done
[ -n "$LOG" ] || die "no log file"
now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc -l | xargs printf '%.2f'; }
wrote() { grep -c "Wrote Data" "$LOG" 2>/dev/null || true; }

# File > Import All, through the menu's keyboard accelerators.
xdotool windowfocus --sync "$main"
T0=$(now)
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key a
for _ in $(seq "$WAIT_SECONDS"); do
    [ "$(wrote)" -gt 2000 ] && break
    grep -q "Import terminated\|Import was successful" "$LOG" && die "the import ended before the write phase"
    sleep 0.2
done
echo "write phase reached after $(since "$T0") s"

# The Configuration menu during the write phase: how long until its popup is on the screen.
T1=$(now)
xdotool key --clearmodifiers alt+c
menu=$(timeout 60 xdotool search --sync --onlyvisible --class "K52907" 2>/dev/null | grep -v "^$main$" | head -n 1) || true
echo "Configuration menu opened $(since "$T1") s after the click (values written by then: $(wrote))"
sleep 1
# The menu is a window of its own: the picture is the screen, cut to what the windows cover.
import -window root -trim +repage "$SHOTS_DIR/main-window-import-menu.png"
xdotool key Escape
sleep 0.5

# The activity list moving: the window's last line now and two seconds later.
A=$(wrote); sleep 2; B=$(wrote)
echo "values written in two seconds while the window was watched: $((B - A))"
import -window "$main" "$SHOTS_DIR/main-window-import.png"
echo "saved $SHOTS_DIR/main-window-import.png and $SHOTS_DIR/main-window-import-menu.png"

case "${SHOTS_MODE:-}" in
dialogs)
    # The last-run viewer, then the About box, opened during the write phase and left open.
    xdotool key --clearmodifiers alt+a
    sleep 0.5
    xdotool key l
    viewer=$(timeout 60 xdotool search --sync --onlyvisible --name "^Last Run Dates$" | head -n 1) ||
        die "the last-run viewer did not open"
    echo "last-run viewer open after $(since "$T0") s (values written: $(wrote))"
    # A save with one cell that is no date and one after now stores nothing.
    xdotool windowfocus --sync "$viewer"
    xdotool key F2 ctrl+a type "hello"
    xdotool key Return Down F2 ctrl+a
    xdotool type "12/31/2099"
    xdotool key Return
    xdotool mousemove --window "$viewer" 55 30 click 1
    sleep 2
    import -window root -trim +repage "$SHOTS_DIR/last-run-refused-save.png"
    echo "last-run rows stored after the refused save: $(sql QELROOT -c "SELECT count(*) FROM n4_server_run")"
    box=$(xdotool search --onlyvisible --name "^K52907$" | head -n 1 || true)
    [ -n "$box" ] && xdotool windowfocus --sync "$box" key Return
    sleep 8
    xdotool windowfocus --sync "$viewer" key Escape
    sleep 1
    xdotool windowfocus --sync "$main"
    xdotool key --clearmodifiers alt+h
    sleep 0.5
    xdotool key a
    timeout 60 xdotool search --sync --onlyvisible --name "About" >/dev/null || die "the About box did not open"
    echo "About box open after $(since "$T0") s (values written: $(wrote)); left open until the import ends"
    ;;
close)
    # The window's close button (WM_DELETE_WINDOW) in the middle of the import.
    python3 "$ROOT/scripts/lib/close-window.py" "$main"
    for _ in $(seq 60); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.5; done
    kill -0 "$APP_PID" 2>/dev/null && die "the program did not end when its window was closed"
    APP_PID=""
    echo "window closed after $(since "$T0") s with $(wrote) values written; the log's last line:"
    tail -n 1 "$LOG"
    echo "export files left in the import folder: $(find "$IMPORT" -name '*.ready' | wc -l)"
    exit 0
    ;;
esac

for _ in $(seq "$WAIT_SECONDS"); do
    grep -q "Import was successful\|Import terminated" "$LOG" && break
    sleep 1
done
echo "import ended $(since "$T0") s after the click: $(grep -o 'Import was successful.\|Import terminated.*' "$LOG" | head -n 1)"
echo "values written: $(wrote)"
{ grep -E "Facility FAC[0-9]: " "$LOG" || true; } | sed -n "1~6s/^/  progress: /p"
