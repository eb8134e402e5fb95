#!/usr/bin/env bash
# Memory of an import: the built program in service mode against the local plant database, once
# with an empty import folder (the program's idle size) and once with one export file of N data
# points, optionally under a limit on its address space.
#
#   bench/import_memory_bench.sh [N] [LIMIT_MIB] [M] [F]      (defaults 1000000, none, 50, 2)
#
# LIMIT_MIB sets `ulimit -v` for the program (both runs); the import run must still succeed and
# write all N values. Needs a build in BUILD_DIR (default build-bench) with K52907, K52907_Helper
# and k52907_gen. The plant database runs in $BENCH_DIR/plantdb (default $BUILD_DIR/bench-run)
# and is left running; stop it with plantdb/plantdb.sh stop DIR.
# Prints the idle and import peaks (VmHWM), the bytes per point above idle and the run's phases.
set -euo pipefail

N=${1:-1000000}
LIMIT_MIB=${2:-}
M=${3:-50}
F=${4:-2}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/bench-run}
DB="$BENCH_DIR/plantdb"
APP="$BENCH_DIR/app"
IMPORT="$BENCH_DIR/import"
GEN="$BUILD_DIR/helper/k52907_gen"
PLANTDB="$ROOT/plantdb/plantdb.sh"
die() { echo "import_memory_bench: $*" >&2; exit 1; }
[ -x "$BUILD_DIR/app/K52907" ] && [ -x "$GEN" ] || die "build K52907, K52907_Helper and k52907_gen in $BUILD_DIR first"

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(cd "$BENCH_DIR" && pwd)
[ "$(id -u)" -eq 0 ] && chmod o+x "$BENCH_DIR"
"$PLANTDB" start "$DB" >"$BENCH_DIR/plantdb.settings"
"$PLANTDB" reset "$DB" >/dev/null
# shellcheck disable=SC1090
. <(grep -E '^(PROVIDER|DATASOURCE|CUSTOMIZATIONS|PASSWORD)=' "$BENCH_DIR/plantdb.settings" | sed 's/^\([A-Z]*\)=\(.*\)$/DB_\1="\2"/')
sql() { "$PLANTDB" sql "$DB" "$1" -q -v ON_ERROR_STOP=1 -At "${@:2}"; }

# The same plant as import_bench.sh: variable k (location P<k>) goes to facility ((k-1) mod F)+1.
sql QELROOT -v addend=5 <"$ROOT/plantdb/sql/demo_root.sql" >/dev/null
for f in $(seq 1 "$F"); do
    "$PLANTDB" add-facility "$DB" "FAC$f" >/dev/null
    sql "FAC$f" -c "INSERT INTO settings (setting, curvalue) VALUES ('LockDate', '2000-01-01 00:00:00')
                    ON CONFLICT (setting) DO UPDATE SET curvalue = excluded.curvalue;
                    INSERT INTO vardesc (varid, varnum, name, vartype, units, decplaces, description,
                        source_cnn_approval, lims_loc, allowsymbol, limit_to_list, n4_interface_id, n4_enabled)
                    SELECT k, k, 'BENCH_H_' || k, 'H', 'degC', 2, 'bench', 0, 'P' || k, 0, 0, 1, -1
                      FROM generate_series($f, $M, $F) AS k;" >/dev/null
done

. "$ROOT/scripts/lib/service-config.sh"

# One service run until its first import ends; sets PEAK_KIB, WALL, LOG.
run_service() {
    rm -rf "$APP"
    cp -a "$BUILD_DIR/app" "$APP"
    rm -rf "$APP/log" "$APP"/*.xml "$APP"/*.log_handle
    write_service_config "$APP/K52907.xml" "$IMPORT" "${BENCH_LOG_VERBOSITY:-1}" 60 1 1
    local limit=""
    [ -n "$LIMIT_MIB" ] && limit="ulimit -v $((LIMIT_MIB * 1024));"
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$APP" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        bash -c "$limit exec ./K52907 NTSERVICE" >"$BENCH_DIR/service.out" 2>&1) &
    local pid=$!
    LOG=""
    while :; do
        kill -0 "$pid" 2>/dev/null || die "the service ended on its own (see $APP/log, $BENCH_DIR/service.out)"
        # The handle names the current log file; a run that passes midnight goes on in a new one.
        [ -s "$APP/K52907.log_handle" ] && LOG=$(head -n 1 "$APP/K52907.log_handle")
        [ -n "$LOG" ] && grep -q "Going to Sleep mode" "$LOG" 2>/dev/null && break
        sleep 0.2
    done
    t1=$(date +%s.%N)
    PEAK_KIB=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    WALL=$(echo "$t1 - $t0" | bc -l)
    kill -TERM "$pid"; wait "$pid" || true
    LOG="$BENCH_DIR/run.log"
    cat "$APP"/log/*.log >"$LOG"
    grep -q "Import was successful." "$LOG" || die "the import did not succeed (log: $LOG)"
}

rm -rf "$IMPORT"; mkdir -p "$IMPORT"
run_service
IDLE_KIB=$PEAK_KIB

STEPS=$(( (N + M - 1) / M ))
"$GEN" data "$IMPORT/bench_001.ready" --id-count "$M" --id-prefix P --points "$STEPS" --step 3600 \
    --pattern sine --base 50 --increment 12.5 >/dev/null
FILE_BYTES=$(stat -c %s "$IMPORT/bench_001.ready")
run_service
WRITES=$(awk -F'\t' '/# of Physical Write Transactions/ {print $2+0}' "$LOG")
[ "$WRITES" -eq "$N" ] || die "the program wrote $WRITES values, expected $N (log: $LOG)"
[ ! -e "$IMPORT/bench_001.ready" ] || die "the export file is still in the import folder (log: $LOG)"
phase() { grep -m1 "$1" "$LOG" | cut -c1-8; }
secs() { date -d "1970-01-01 $1Z" +%s; }
READ_S=$(( ($(secs "$(phase "Loaded .* record(s) from source")") - $(secs "$(phase "Using Disk Files as Source")") + 86400) % 86400 ))

printf 'N=%d M=%d F=%d file %.1f MB limit %s | idle peak %d MiB, import peak %d MiB, %.0f B/point above idle | wall %.0f s (read %d s), %d values written\n' \
    "$N" "$M" "$F" "$(echo "$FILE_BYTES / 1000000" | bc -l)" "${LIMIT_MIB:-none}${LIMIT_MIB:+ MiB}" \
    $((IDLE_KIB / 1024)) $((PEAK_KIB / 1024)) "$(echo "($PEAK_KIB - $IDLE_KIB) * 1024 / $N" | bc -l)" \
    "$WALL" "$READ_S" "$WRITES"
