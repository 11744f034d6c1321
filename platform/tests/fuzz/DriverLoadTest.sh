#!/usr/bin/env bash
# The driver's check (DriverTest.sh) leaves none of its busy loops running
# when it is killed while they run, as a test's time limit kills it: a kill
# that allows no clean-up of its own.
#
#   DriverLoadTest.sh <DriverTest.sh> <its arguments: check fuzzer, scratch folder, ...>
set -uo pipefail
check="$1"
shift
scratch="$2"
mkdir -p "$scratch"
"$check" "$@" >"$scratch/check.log" 2>&1 &
pid=$!

# Its busy loops are its children that run the loop, eight of them.
loops=()
for _ in $(seq 3000); do
  mapfile -t loops < <(pgrep -P "$pid" -f 'while :; do :; done')
  [ "${#loops[@]}" -ge 8 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ "${#loops[@]}" -lt 8 ]; then
  echo "FAILED: the check started ${#loops[@]} busy loops, not eight; what it printed:" >&2
  cat "$scratch/check.log" >&2
  kill -KILL "$pid" "${loops[@]}" 2>/dev/null
  exit 1
fi
kill -KILL "$pid"
wait "$pid" 2>/dev/null

left=()
for _ in $(seq 150); do
  left=()
  for loop in "${loops[@]}"; do
    kill -0 "$loop" 2>/dev/null && left+=("$loop")
  done
  [ "${#left[@]}" -eq 0 ] && break
  sleep 0.2
done
if [ "${#left[@]}" -gt 0 ]; then
  echo "FAILED: ${#left[@]} of the check's busy loops still ran 30 s after it was killed: ${left[*]}" >&2
  kill -KILL "${left[@]}" 2>/dev/null
  exit 1
fi
echo "the busy loops ended with the check"
