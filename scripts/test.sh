#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test with ctest. The local
# plant database is started and stopped by ctest itself (fixture tests), so nothing else is needed.
# The fuzz targets need clang and live in a second tree, $BUILD_DIR/fuzz, where ctest runs each
# for a few seconds (see tests/fuzz/README.md); K52907_SKIP_FUZZ=1 leaves them out.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
export FUZZ_DIR=${FUZZ_DIR:-$BUILD_DIR/fuzz}
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
fuzz=1
if [ "${K52907_SKIP_FUZZ:-0}" = 1 ]; then fuzz=0; fi
if ((fuzz)); then
    "$ROOT/scripts/fuzz.sh" build
fi
# Both trees run even when the first has failures; the command fails when either does.
status=0
failed=()
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@") || { status=$?; failed+=("$BUILD_DIR"); }
if ((fuzz)); then
    # The fuzz tree also knows the other tests (it configures the whole project) but builds only
    # the fuzz targets, so only they run there.
    (cd "$FUZZ_DIR" && ctest --output-on-failure -j "$(nproc)" --timeout 900 -L fuzz "$@") || { status=$?; failed+=("$FUZZ_DIR"); }
fi
# A failed run ends with where each failed test failed, since its last lines may be all that is read.
for dir in "${failed[@]}"; do
    bash "$ROOT/scripts/lib/failure-summary.sh" "$dir" || true
done
exit "$status"
