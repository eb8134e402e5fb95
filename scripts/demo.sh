#!/usr/bin/env bash
# One scheduled import from end to end on this machine:
#   installs what is missing, builds the three programs it runs (no test program), starts the local
#   plant database with its demo content,
#   writes gateway export files, configures a copy of the program, runs it in service mode until
#   its first import has finished, stops it as a service manager would (SIGTERM) and prints what
#   was imported.
#
#   scripts/demo.sh                 (BUILD_DIR defaults to build/, DEMO_DIR to $BUILD_DIR/demo;
#                                    DEMO_SKIP_BUILD=1 reuses an existing build)
#
# The build tree stays clean: the program runs from a copy of build/app in $DEMO_DIR/app.
# The plant database keeps running afterwards; stop it with: plantdb/plantdb.sh stop $DEMO_DIR/plantdb
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
DEMO_DIR=${DEMO_DIR:-$BUILD_DIR/demo}
WAIT_SECONDS=${DEMO_WAIT_SECONDS:-300}

step() { printf '\n==> %s\n' "$*"; }
die() { echo "demo: $*" >&2; exit 1; }

step "Installing missing packages"
"$ROOT/scripts/install-deps.sh"

if [ "${DEMO_SKIP_BUILD:-0}" = 1 ]; then
    step "Reusing the existing build in $BUILD_DIR (DEMO_SKIP_BUILD=1)"
else
    # Only the three programs the demo runs: the service, its helper and the sample-file
    # generator. The test programs are left to scripts/test.sh.
    step "Building K52907, K52907_Helper and k52907_gen into $BUILD_DIR"
    # The build's output goes into the build folder, never into the checkout.
    mkdir -p "$BUILD_DIR"
    BUILD_LOG="$BUILD_DIR/demo-build.log"
    {
        cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DK52907_WERROR=ON \
            ${CMAKE_EXTRA:-} &&
            cmake --build "$BUILD_DIR" -j "$(nproc)" --target K52907 K52907_Helper k52907_gen
    } >"$BUILD_LOG" 2>&1 || { tail -n 40 "$BUILD_LOG" >&2; die "build failed (log: $BUILD_LOG)"; }
fi
GEN="$BUILD_DIR/helper/k52907_gen"
[ -x "$BUILD_DIR/app/K52907" ] && [ -x "$GEN" ] || die "build did not produce the program and the generator"

mkdir -p "$DEMO_DIR"
DEMO_DIR=$(cd "$DEMO_DIR" && pwd)
APP="$DEMO_DIR/app"
IMPORT="$DEMO_DIR/import"
DB="$DEMO_DIR/plantdb"

step "Starting the local plant database in $DB"
# The server runs as an unprivileged account when this runs as root: it must reach the folder.
[ "$(id -u)" -eq 0 ] && chmod o+x "$DEMO_DIR"
"$ROOT/plantdb/plantdb.sh" start "$DB" >"$DEMO_DIR/plantdb.settings"
"$ROOT/plantdb/plantdb.sh" reset "$DB" >/dev/null
"$ROOT/plantdb/plantdb.sh" seed-demo "$DB"
# shellcheck disable=SC1090
. <(grep -E '^(PROVIDER|DATASOURCE|CUSTOMIZATIONS|PASSWORD)=' "$DEMO_DIR/plantdb.settings" | sed 's/^\([A-Z]*\)=\(.*\)$/DB_\1="\2"/')

step "Copying the program to $APP"
rm -rf "$APP" "$IMPORT"
cp -a "$BUILD_DIR/app" "$APP"
rm -rf "$APP/log" "$APP"/*.xml "$APP"/*.log_handle
mkdir -p "$IMPORT"

step "Writing gateway export files into $IMPORT"
YESTERDAY=$(date -d yesterday +%Y-%m-%dT00:00:00)
IDS=1001,1002,1003,1004,2001,2002,2003,2004
"$GEN" meta "$IMPORT/meta_demo_001.ready" --ids "$IDS" \
    --names "Feed flow N,Boiler temp N,Stack O2 N,Pump state N,Feed flow S,Boiler temp S,Stack O2 S,Pump state S"
"$GEN" data "$IMPORT/demo_001.ready" --ids 1001,1002,1003,2001,2002,2003 --points 24 --start "$YESTERDAY" \
    --step 3600 --pattern ramp --base 10 --increment 0.5
ls -l "$IMPORT"

step "Writing the configuration $APP/K52907.xml"
. "$ROOT/scripts/lib/service-config.sh"
write_service_config "$APP/K52907.xml" "$IMPORT" 1 10 2 2

step "Running K52907 NTSERVICE (minutely schedule: the first import starts at once)"
(cd "$APP" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen ./K52907 NTSERVICE \
    >"$DEMO_DIR/service.out" 2>&1) &
PID=$!
LOG=""
for _ in $(seq 1 "$WAIT_SECONDS"); do
    kill -0 "$PID" 2>/dev/null || die "the service ended on its own (see $APP/log and $DEMO_DIR/service.out)"
    [ -z "$LOG" ] && [ -s "$APP/K52907.log_handle" ] && LOG=$(head -n 1 "$APP/K52907.log_handle")
    if [ -n "$LOG" ] && grep -q "Going to Sleep mode. Will next wake up at : " "$LOG" 2>/dev/null; then
        break
    fi
    sleep 1
done
[ -n "$LOG" ] && grep -q "Going to Sleep mode" "$LOG" || { kill -TERM "$PID" 2>/dev/null || true; die "no import finished within ${WAIT_SECONDS}s (log: ${LOG:-none})"; }

step "Stopping the service (SIGTERM)"
kill -TERM "$PID"
wait "$PID" && echo "service ended with exit code 0" || die "service ended with exit code $?"

step "What the import wrote"
sql() { "$ROOT/plantdb/plantdb.sh" sql "$DB" "$1" -At -F ' | ' -c "$2"; }
for FAC in FAC1 FAC2; do
    echo "-- $FAC: rows per value table"
    sql "$FAC" "SELECT 'datatbl (daily)', count(*) FROM datatbl UNION ALL
                SELECT 'dataddh (hourly)', count(*) FROM dataddh UNION ALL
                SELECT 'dataddf (15-minute)', count(*) FROM dataddf UNION ALL
                SELECT 'comments', (SELECT count(*) FROM datatbl_c) + (SELECT count(*) FROM dataddh_c)
                                   + (SELECT count(*) FROM dataddf_c)"
done
echo "-- last runs stored (QELROOT.n4_server_run)"
sql QELROOT "SELECT filename, lastrun FROM n4_server_run WHERE interface_id = 1 ORDER BY filename"
echo "-- calculation requests (QELROOT.calcqueue)"
sql QELROOT "SELECT facility, datestart, dateend FROM calcqueue ORDER BY id"
echo "-- export files left in the import folder: $(find "$IMPORT" -name '*.ready' | wc -l)"

step "Session statistics ($LOG)"
awk '/ : Session Statistics :/ {on=1} on && / : (Session Statistics :| )/ {print; next} on {on=0}' "$LOG"
grep -E " : (Import was successful\.|Import terminated with error\(s\)\.|Going to Sleep mode)" "$LOG"
echo
echo "The plant database is still running; stop it with: $ROOT/plantdb/plantdb.sh stop $DB"
