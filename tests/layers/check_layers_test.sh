#!/usr/bin/env bash
# The layer check passes on the sources and fails, naming file, line and edge, on the fixture's
# wrong includes (and on nothing else of the fixture).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../scripts/check-layers"
fail=0

if ! out=$(bash "$check" "$here/../../src"); then
  echo "FAIL: the sources break the direction of the layers:"; echo "$out"; fail=1
fi

out=$(bash "$check" "$here/fixture/src"); rc=$?
if [ "$rc" -eq 0 ]; then echo "FAIL: the fixture's wrong includes passed the check"; fail=1; fi
expected=$'browser/window.cpp:2: browser/ may not include Qt (only ui/ and app/ do)
net/request.cpp:3: net/ may not include driver/ (it may include: platform net)'
found=$(grep -E '^[a-z]+/' <<<"$out")
if [ "$found" != "$expected" ]; then
  echo "FAIL: the check reported"; echo "$found"; echo "instead of"; echo "$expected"; fail=1
fi

[ "$fail" -eq 0 ] && echo "PASS"
exit "$fail"
