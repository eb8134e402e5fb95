#!/usr/bin/env bash
# Checks what the README and the pages under docs/ say about the tests against the tree a
# newcomer builds: the number of test programs and of tests they name, every test file or test
# program they name by its name, every `ctest -R` pattern they give (each must select a test),
# and the log-file name pattern (the mode follows an underscore, as the logger writes it).
# Usage: docs_match.sh <source folder> <build folder>
set -euo pipefail
SRC=$1
BUILD=$2
PAGES=("$SRC/README.md" "$SRC"/docs/*.md "$SRC/bench/README.md" "$SRC/tests/fuzz/README.md")

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# One program per folder of unit tests that holds a test file; one per file of the integration
# and end-to-end tests (tests/CMakeLists.txt).
programs=0
for dir in core platform targetdb import/source import helper; do
    if compgen -G "$SRC/tests/$dir/test_*.cpp" > /dev/null; then programs=$((programs + 1)); fi
done
if [ -n "$(find "$SRC/tests/ui" -name 'test_*.cpp' -print -quit)" ]; then programs=$((programs + 1)); fi
programs=$((programs + $(find "$SRC/tests/integration" "$SRC/tests/e2e" -maxdepth 1 -name 'test_*.cpp' | wc -l)))

tests=$(cd "$BUILD" && ctest -N | sed -n 's/^Total Tests: //p')
[ -n "$tests" ] || fail "ctest -N in $BUILD lists no tests"
names=$(cd "$BUILD" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')

readme_programs=$(grep -oE '[0-9]+ test programs' "$SRC/README.md" | head -n 1 | grep -oE '^[0-9]+' || true)
[ "$readme_programs" = "$programs" ] ||
    fail "README.md names ${readme_programs:-no number of} test programs; the tree builds $programs"
readme_tests=$(grep -oE 'about [0-9,]+ tests' "$SRC/README.md" | head -n 1 | grep -oE '[0-9,]+' | tr -d , || true)
if [ -z "$readme_tests" ]; then
    fail "README.md does not say about how many tests there are ($tests)"
elif [ $((readme_tests * 10)) -lt $((tests * 9)) ] || [ $((readme_tests * 10)) -gt $((tests * 11)) ]; then
    fail "README.md says about $readme_tests tests; ctest lists $tests"
fi

# Test files and programs named in backquotes: test_<name>, test_<name>.cpp, e2e_test_<name>, ...
for page in "${PAGES[@]}"; do
    for name in $(grep -oE '`(tests/[a-z/]+/)?((e2e|integration)_)?test_[a-z][A-Za-z0-9_]*(\.cpp)?`' "$page" |
        tr -d '`' | sort -u); do
        file=$(basename "$name" .cpp)
        file=${file#e2e_}
        file=${file#integration_}
        if [ -z "$(find "$SRC/tests" -name "$file.cpp" -print -quit)" ] &&
            [ ! -e "$BUILD/tests/$(basename "$name" .cpp)" ]; then
            fail "${page#"$SRC"/} names $name, which is no test file or test program"
        fi
    done
    # Each pattern given for ctest -R (placeholders such as <regex> aside) selects a test.
    while read -r pattern; do
        [ -n "$pattern" ] || continue
        case $pattern in '<'*) continue ;; esac
        pattern=${pattern%\'}
        pattern=${pattern#\'}
        grep -qE -- "$pattern" <<< "$names" || fail "${page#"$SRC"/}: ctest -R $pattern selects no test"
    done < <(grep -oE 'ctest -R [^ `)]+' "$page" | sed 's/^ctest -R //')
    # A log name's mode follows an underscore.
    if grep -nE '[^_]<mode>\.log' "$page"; then
        fail "${page#"$SRC"/}: a log-file name without the '_' before <mode>"
    fi
done
exit $status
