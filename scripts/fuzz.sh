#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for SECONDS (default
# 20) on a copy of its seed corpus in fuzz/corpus/<target>, so the inputs the
# fuzzer finds never land in the repository. Fails on the first crash, leak,
# sanitizer report or broken invariant, and says where the input is kept.
#   ./scripts/fuzz.sh [SECONDS] [TARGET...]    targets: sql connection_text
#                                              conversions delimited_text dxf
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-20}
shift $(($# > 0 ? 1 : 0))
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(sql connection_text conversions delimited_text dxf)
fi
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d "${TMPDIR:-/tmp}/arv-fuzz-XXXXXX")
keep=0
cleanup() { if [ "$keep" -eq 0 ]; then rm -rf "$work"; fi; }
trap cleanup EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for t in "${targets[@]}"; do
  binary="$root/build/fuzz/fuzz/fuzz_$t"
  if [ ! -x "$binary" ]; then echo "no fuzz target '$t'" >&2; exit 2; fi
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp -R "$root/fuzz/corpus/$t/." "$work/$t/corpus/"
  dict=()
  if [ -f "$root/fuzz/$t.dict" ]; then dict=("-dict=$root/fuzz/$t.dict"); fi
  echo "== fuzz_$t for ${seconds}s"
  # Run from the scratch folder, with it as the temporary folder too: whatever
  # a target writes stays there and goes with it.
  if ! (cd "$work/$t" && TMPDIR="$work/$t" "$binary" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
          -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
          "$work/$t/corpus" >"$work/$t/log" 2>&1); then
    keep=1
    tail -n 60 "$work/$t/log"
    echo "fuzz_$t failed; the input is in $work/$t/artifacts/" >&2
    ls -l "$work/$t/artifacts/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$t/log" || true
done
echo "fuzzing passed: ${targets[*]}"
