#!/usr/bin/env bash
# Checks the fuzz targets' driver (platform/testsupport/FuzzDriver.cpp) on
# DriverCheckFuzzer: the inputs a run starts from take as long as they
# need to work, up to six times the limit of processor time; an input made
# in the run that spins or waits past the limit (also among many idle
# threads), or one the run started from that spins past its own limit or
# waits forever, stops the run and lands in the artifacts. The driver
# itself carries none of the fuzzer's coverage.
#
#   DriverTest.sh <check fuzzer> <scratch folder> <the driver's object file>
set -uo pipefail
fuzzer="$1"
scratch="$2"
driver_object="$3"
failures=0
pin=()  # what the fuzzer runs under

fail() {
  echo "FAILED: $1" >&2
  echo "--- what the run printed:" >&2
  cat "$scratch/log" >&2
  failures=$((failures + 1))
}

# run <mode> <seed...> -- <flags...>: a fresh corpus of the seeds, a fresh
# artifacts folder; the run's output in $scratch/log, its status in $status.
run() {
  local mode="$1"
  shift
  rm -rf "$scratch/corpus" "$scratch/artifacts"
  mkdir -p "$scratch/corpus" "$scratch/artifacts"
  while [ "$1" != -- ]; do
    printf '%s' "$1" >"$scratch/corpus/seed-$1"
    shift
  done
  shift
  # (A run that misses a hang would go on for ever.)
  ZV_DRIVER_CHECK="$mode" timeout -s KILL 300 "${pin[@]}" "$fuzzer" -seed=1 -print_final_stats=1 -artifact_prefix="$scratch/artifacts/" \
    "$@" "$scratch/corpus" >"$scratch/log" 2>&1
  status=$?
}

# The run failed, its log says `said`, and the artifacts hold one input:
# the seed itself when `seed` is given, else one made from it.
expect_failure() {
  local what="$1" said="$2" seed="${3:-}"
  if [ "$status" -eq 0 ]; then
    fail "$what: the run passed"
    return
  fi
  grep -q "$said" "$scratch/log" || fail "$what: the log does not say '$said'"
  local kept
  kept=$(find "$scratch/artifacts" -type f)
  if [ "$(printf '%s\n' "$kept" | grep -c .)" -ne 1 ]; then
    fail "$what: the artifacts hold '$kept', not one input"
  elif [ -n "$seed" ] && [ "$(cat "$kept")" != "$seed" ]; then
    fail "$what: the artifact is not the seed"
  elif [ -z "$seed" ] && { [ "$(cat "$kept")" = 0 ] || [ ! -s "$kept" ]; }; then
    fail "$what: the artifact is not a made input"
  fi
}

# An input that hung the target, and kept.
expect_hang() { expect_failure "$1" "ERROR: hang: $2" "${3:-}"; }

# An input over its budget (the seed `seed`), and kept.
expect_cost() { expect_failure "$1" "ERROR: cost: an input of ${#3} bytes $2" "$3"; }

# The driver's own branches are no coverage of the inputs: its object
# carries no counters, tables or comparison hooks of the fuzzer's.
sections=$(objdump -h "$driver_object" | grep -c __sancov)
hooks=$(nm -u "$driver_object" | grep __sanitizer_cov | awk '{print $2}' | tr '\n' ' ')
if [ "$sections" -ne 0 ] || [ -n "$hooks" ]; then
  echo "FAILED: the driver is built with the fuzzer's coverage: $sections sections of it; hooks called: ${hooks:-none}" >&2
  failures=$((failures + 1))
fi

# A known input that works three times the limit passes.
run spin 3 -- -hang_seconds=1 -runs=0
[ "$status" -eq 0 ] || fail "known, spinning: a known input over the limit failed the run"
grep -q "ERROR" "$scratch/log" && fail "known, spinning: a known input over the limit reported an error"
# One that spins for ever is a hang once it passes six times the limit,
# and is kept as any hang is.
run spin x -- -hang_seconds=1 -runs=0
expect_hang "known, spinning for ever" "an input the run started from kept one thread busy for" x

# On a processor shared with eight busy loops, each second of work takes
# some nine on the clock: a known input of 3 s and made ones of 1 s pass a
# limit of 2 s. The loops end with this script however it ends (a kill
# that allows no trap included).
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
busy=()
trap 'kill "${busy[@]}" 2>/dev/null' EXIT
for i in 1 2 3 4 5 6 7 8; do
  setpriv --pdeathsig KILL taskset -c "$cpu" sh -c 'while :; do :; done' &
  busy+=($!)
done
pin=(taskset -c "$cpu")
run spin 3 -- -hang_seconds=2 -runs=0
[ "$status" -eq 0 ] || fail "shared processor: the known input failed the run"
run busy x -- -hang_seconds=2 -runs=4
[ "$status" -eq 0 ] || fail "shared processor: a made input of half the limit failed the run"
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
[ "${runs:-0}" -ge 4 ] || fail "shared processor: only ${runs:-no} inputs ran, the made ones not among them"
kill "${busy[@]}"
wait "${busy[@]}" 2>/dev/null
busy=()
pin=()

# A made input that spins past the limit, or waits forever, is a hang; so
# is a known input that waits forever.
run spin 0 -- -hang_seconds=2 -max_total_time=300
expect_hang "spin" "an input made in this run kept one thread busy for"
run wait 0 -- -hang_seconds=2 -max_total_time=300
expect_hang "wait" "an input made in this run made no progress for"
run wait x -- -hang_seconds=2 -runs=0
expect_hang "known, waiting forever" "an input the run started from made no progress for" x
# A made input that waits for ever among many idle threads: the driver's
# looks at them are no progress of the input.
run crowd 0 -- -hang_seconds=2 -max_total_time=300
expect_hang "crowd" "an input made in this run made no progress for"

# Work spread over four threads counts each thread's share: 6 s of
# processor time in all, 1.5 s on each, is under a limit of 2 s.
run spread x -- -hang_seconds=2 -runs=5
[ "$status" -eq 0 ] || fail "spread: work spread over threads counted as a hang"
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
[ "${runs:-0}" -ge 5 ] || fail "spread: only ${runs:-no} inputs ran, the made ones not among them"

# A budget of processor time in proportion to the input: 0.2 s per byte
# fits 0.5 s and 0.25 s per byte, not 0.5 s and 0.05 s per byte (shown
# before the input ends), nor 3 s for 6 s spread over four threads.
run work abcde -- -time_budget=0.5,250 -runs=0
[ "$status" -eq 0 ] || fail "time budget: an input within it failed the run"
grep -q "ERROR" "$scratch/log" && fail "time budget: an input within it reported an error"
run work abcdefghijklmnopqrst -- -time_budget=0.5,50 -runs=0
expect_cost "time budget" "took" abcdefghijklmnopqrst
grep -q "took [01]\." "$scratch/log" || fail "time budget: the input was not stopped soon after its budget"
run spread x -- -time_budget=3,0 -runs=0
expect_cost "time budget, threads together" "took" x
# A budget of heap in proportion to the input, counted on every thread: 1
# MiB per byte fits 2 MiB and 1.5 MiB per byte, not 2 MiB and 0.5 MiB per
# byte.
run hold abcdefgh -- -memory_budget=2,1536 -runs=0
[ "$status" -eq 0 ] || fail "memory budget: an input within it failed the run"
grep -q "ERROR" "$scratch/log" && fail "memory budget: an input within it reported an error"
run hold abcdefgh -- -memory_budget=2,512 -runs=0
expect_cost "memory budget" "held" abcdefgh

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
