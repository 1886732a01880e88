#!/usr/bin/env bash
# QtTest's checking macros report to QtTest, which a gtest body does not consult: a
# QTRY_VERIFY that runs out returns early and the test passes. Tests wait with
# tests/gui/WaitFor.h and check with gtest. Usage: check_test_macros.sh SOURCE_DIR
set -u
cd "${1:?source directory}" || exit 2

pattern='\b(QTRY_[A-Z_]+|QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z_]*|QFAIL|QSKIP|QEXPECT_FAIL|QFETCH)[[:space:]]*\('
status=0
checked=0
while IFS= read -r file; do
    checked=$((checked + 1))
    while IFS= read -r hit; do
        echo "$file:${hit%%:*}: QtTest macro in a gtest source: ${hit#*:}"
        status=1
    done < <(grep -nE "$pattern" "$file")
done < <(find tests bench -name '*.cpp' -o -name '*.h' | sort)

if [ "$checked" -eq 0 ]; then
    echo "no test sources found under $(pwd)"
    exit 1
fi
[ "$status" -eq 0 ] && echo "$checked test sources: no QtTest checking macro"
exit "$status"
