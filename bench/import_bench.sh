#!/usr/bin/env bash
# End-to-end import benchmark: the built program in service mode against the local plant
# database, next to the floor of the same database calls in a bare ODBC loop.
#
#   bench/import_bench.sh [N] [M] [F] [FILES]        (defaults 100000 50 2 1)
#
# N data points of M hourly variables (one point per variable per hour), the variables spread
# over F facilities; every facility walks all N cached records and writes its own share. The
# points come in FILES export files, each holding the next stretch of hours. Needs a
# build in BUILD_DIR (default build-bench) with the targets K52907, K52907_Helper, k52907_gen and
# bench_writer_floor. The plant database runs in $BENCH_DIR/plantdb (default
# $BUILD_DIR/bench-run) and is left running; stop it with plantdb/plantdb.sh stop DIR.
# Prints one line of figures: the program's wall time, CPU per value (user + system), peak resident
# set and phases; the prepared floor run just before and just after it, and the program's wall
# time and CPU per value over the mean of those two; the direct floor.
set -euo pipefail

N=${1:-100000}
M=${2:-50}
F=${3:-2}
FILES=${4:-1}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/bench-run}
DB="$BENCH_DIR/plantdb"
APP="$BENCH_DIR/app"
IMPORT="$BENCH_DIR/import"
GEN="$BUILD_DIR/helper/k52907_gen"
FLOOR="$BUILD_DIR/bench/bench_writer_floor"
PLANTDB="$ROOT/plantdb/plantdb.sh"
die() { echo "import_bench: $*" >&2; exit 1; }
[ -x "$BUILD_DIR/app/K52907" ] && [ -x "$GEN" ] && [ -x "$FLOOR" ] || die "build K52907, k52907_gen and bench_writer_floor in $BUILD_DIR first"

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(cd "$BENCH_DIR" && pwd)
[ "$(id -u)" -eq 0 ] && chmod o+x "$BENCH_DIR"
"$PLANTDB" start "$DB" >"$BENCH_DIR/plantdb.settings"
"$PLANTDB" reset "$DB" >/dev/null
# shellcheck disable=SC1090
. <(grep -E '^(PROVIDER|DATASOURCE|CUSTOMIZATIONS|PASSWORD)=' "$BENCH_DIR/plantdb.settings" | sed 's/^\([A-Z]*\)=\(.*\)$/DB_\1="\2"/')
sql() { "$PLANTDB" sql "$DB" "$1" -q -v ON_ERROR_STOP=1 -At "${@:2}"; }

# Root: the demo collector (interface 1, enabled). Facilities: hourly variables whose location is
# the gateway id P<k>; variable k goes to facility ((k-1) mod F) + 1.
sql QELROOT -v addend=5 <"$ROOT/plantdb/sql/demo_root.sql" >/dev/null
seed_facility() { # id, first k, step, varid base
    "$PLANTDB" add-facility "$DB" "$1" >/dev/null
    sql "$1" -c "INSERT INTO settings (setting, curvalue) VALUES ('LockDate', '2000-01-01 00:00:00')
                 ON CONFLICT (setting) DO UPDATE SET curvalue = excluded.curvalue;
                 INSERT INTO vardesc (varid, varnum, name, vartype, units, decplaces, description,
                     source_cnn_approval, lims_loc, allowsymbol, limit_to_list, n4_interface_id, n4_enabled)
                 SELECT $4 + k, $4 + k, 'BENCH_H_' || k, 'H', 'degC', 2, 'bench', 0, 'P' || k, 0, 0, 1, -1
                   FROM generate_series($2, $M, $3) AS k;" >/dev/null
}
for f in $(seq 1 "$F"); do seed_facility "FAC$f" "$f" "$F" 0; done
seed_facility FLOOR 1 1 0
sql QELROOT -c "DELETE FROM facility WHERE filename = 'FLOOR'" >/dev/null # not part of the import
# The floor of a plant: the facilities' shares in databases of their own (FLOOR_<f>), as the FACs.
if [ "$F" -gt 1 ]; then
    for f in $(seq 1 "$F"); do seed_facility "FLOOR_$f" "$f" "$F" 0; done
    sql QELROOT -c "DELETE FROM facility WHERE filename LIKE 'FLOOR\_%'" >/dev/null
fi

rm -rf "$APP" "$IMPORT"
cp -a "$BUILD_DIR/app" "$APP"
rm -rf "$APP/log" "$APP"/*.xml "$APP"/*.log_handle
mkdir -p "$IMPORT"
STEPS=$(( (N + M - 1) / M ))
PER=$(( STEPS / FILES ))
[ "$PER" -ge 1 ] || die "$FILES files but only $STEPS hours: at most one file per hour"
[ "$FILES" -le 1000 ] || die "one import reads at most 1000 files (the MAXFILES setting's default)"
for i in $(seq 1 "$FILES"); do # the last file takes the hours left over
    HOURS=$PER
    [ "$i" -eq "$FILES" ] && HOURS=$(( STEPS - PER * (FILES - 1) ))
    START=$(date -u -d "2015-11-06 00:00:00 UTC + $(( (i - 1) * PER )) hours" +%Y-%m-%dT%H:%M:%S)
    "$GEN" data "$IMPORT/bench_$(printf %05d "$i").ready" --id-count "$M" --id-prefix P --points "$HOURS" \
        --start "$START" --step 3600 --pattern sine --base 50 --increment 12.5 >/dev/null
done

. "$ROOT/scripts/lib/service-config.sh"
write_service_config "$APP/K52907.xml" "$IMPORT" "${BENCH_LOG_VERBOSITY:-1}" 60 1 1

# The floor: the same calls on a fresh facility of M variables, run just before and just after
# the program (the machine's load moves; the two runs bracket the program's).
CS="Driver={$DB_PROVIDER};Server=$DB_DATASOURCE;Database=FLOOR;UID=QELDBA;PWD=$DB_PASSWORD;$DB_CUSTOMIZATIONS"
floor_figures() { # the floor's line -> "values/s cpu-us/value"
    sed -E 's/.*= ([0-9.]+) values\/s; cpu [0-9.]+ s = ([0-9.]+) us\/value/\1 \2/'
}
floor_run() { # mode -> "values/s cpu-us/value"
    sql FLOOR -c "TRUNCATE dataddh" >/dev/null
    "$FLOOR" "$CS" "$N" "$M" 1 "$1" | floor_figures
}
# The floor of F databases: every facility's share over a login of its own, one after another;
# timed with the logins, as the program's wall time is.
floor_databases() { # -> "values/s cpu-us/value"
    for f in $(seq 1 "$F"); do sql "FLOOR_$f" -c "TRUNCATE dataddh" >/dev/null; done
    "$FLOOR" "$CS" "$N" "$M" 1 prepared "$F" | floor_figures
}
read -r FLOOR_P1 FLOOR_P1_CPU < <(floor_run prepared)
FLOOR_F1=""
[ "$F" -gt 1 ] && read -r FLOOR_F1 _ < <(floor_databases)

# The program: service mode; the minutely schedule starts the first import at once.
T0=$(date +%s.%N)
(cd "$APP" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen ${BENCH_WRAP:-} ./K52907 NTSERVICE \
    >"$BENCH_DIR/service.out" 2>&1) &
PID=$!
LOG=""
PEAK=0
ended() { die "the service ended on its own (see $APP/log, $BENCH_DIR/service.out)"; }
while [ -z "$LOG" ]; do
    kill -0 "$PID" 2>/dev/null || ended
    [ -s "$APP/K52907.log_handle" ] && LOG=$(head -n 1 "$APP/K52907.log_handle")
    [ -n "$LOG" ] || sleep 0.01
done
# The end is seen as the program writes it: polling the log every 0.1 s counted up to 0.1 s of
# the poll's own waiting (0.05 s on average) as the program's. tail follows the log until the
# line comes or the program ends (--pid); grep answers at the line without waiting for tail.
grep -q -m1 "Going to Sleep mode" < <(tail --pid="$PID" -n +1 -F "$LOG" 2>/dev/null) || ended
T1=$(date +%s.%N)
# Under a wrapper (BENCH_WRAP="perf record ...") the program is the wrapper's child.
TARGET=$PID
[ -n "${BENCH_WRAP:-}" ] && TARGET=$(pgrep -P "$PID" -x K52907 || echo "$PID")
PEAK=$(awk '/^VmHWM:/ {print $2}' "/proc/$TARGET/status")
# The program's own CPU time (user + system), in clock ticks.
CPU_TICKS=$(awk '{print $14 + $15}' "/proc/$TARGET/stat")
read -r USER_TICKS SYS_TICKS < <(awk '{print $14, $15}' "/proc/$TARGET/stat")
CPU_S=$(echo "$CPU_TICKS / $(getconf CLK_TCK)" | bc -l)
kill -TERM "$TARGET"; wait "$PID" || true
grep -q "Import was successful." "$LOG" || die "the import did not succeed (log: $LOG)"
WRITES=$(awk -F'\t' '/# of Physical Write Transactions/ {print $2+0}' "$LOG")
[ "$WRITES" -eq "$N" ] || die "the program wrote $WRITES values, expected $N (log: $LOG)"
# Phases from the log's clock (whole seconds): start-up + gathering, the first read, the writes.
phase() { grep -m1 "$1" "$LOG" | cut -c1-8; }
secs() { date -d "1970-01-01 $1Z" +%s; }
READ_AT=$(phase "Using Disk Files as Source"); LOADED_AT=$(phase "Loaded .* record(s) from source")
END_AT=$(phase "Session Statistics")
WALL=$(echo "$T1 - $T0" | bc -l)
WRITE_S=$(( $(secs "$END_AT") - $(secs "$LOADED_AT") ))
READ_S=$(( $(secs "$LOADED_AT") - $(secs "$READ_AT") ))

read -r FLOOR_P2 FLOOR_P2_CPU < <(floor_run prepared)
FLOOR_F2=""
[ "$F" -gt 1 ] && read -r FLOOR_F2 _ < <(floor_databases)
read -r FLOOR_D FLOOR_D_CPU < <(floor_run direct)
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)

# Wall time of N values and CPU per value: the program (start-up, read and writes) against the
# mean of the two prepared floors around it.
PROG=$(echo "$N / $WALL" | bc -l)
PROG_CPU=$(echo "$CPU_S * 1000000 / $N" | bc -l)
FLOOR_WALL=$(echo "($N / $FLOOR_P1 + $N / $FLOOR_P2) / 2" | bc -l)
FLOOR_CPU=$(echo "($FLOOR_P1_CPU + $FLOOR_P2_CPU) / 2" | bc -l)
printf 'N=%d M=%d F=%d files=%d | program: wall %.1f s (%.0f values/s; read %d s, writes %d s), CPU %.1f us/value (user %.1f s, system %.1f s), peak RSS %d MiB | floor prepared before/after: wall %.1f/%.1f s, CPU %.1f/%.1f us/value | program/floor: wall %.2fx, CPU %.2fx | floor direct: %.0f values/s, CPU %.1f us/value | load %s\n' \
    "$N" "$M" "$F" "$FILES" "$WALL" "$PROG" "$READ_S" "$WRITE_S" "$PROG_CPU" \
    "$(echo "$USER_TICKS / $(getconf CLK_TCK)" | bc -l)" "$(echo "$SYS_TICKS / $(getconf CLK_TCK)" | bc -l)" $((PEAK / 1024)) \
    "$(echo "$N / $FLOOR_P1" | bc -l)" "$(echo "$N / $FLOOR_P2" | bc -l)" "$FLOOR_P1_CPU" "$FLOOR_P2_CPU" \
    "$(echo "$WALL / $FLOOR_WALL" | bc -l)" "$(echo "$PROG_CPU / $FLOOR_CPU" | bc -l)" \
    "$FLOOR_D" "$FLOOR_D_CPU" "$LOAD"
if [ -n "$FLOOR_F1" ]; then
    FLOOR_F_WALL=$(echo "($N / $FLOOR_F1 + $N / $FLOOR_F2) / 2" | bc -l)
    printf '    floor of %d databases (a login each) before/after: wall %.1f/%.1f s | program/that floor: wall %.2fx\n' \
        "$F" "$(echo "$N / $FLOOR_F1" | bc -l)" "$(echo "$N / $FLOOR_F2" | bc -l)" "$(echo "$WALL / $FLOOR_F_WALL" | bc -l)"
fi
