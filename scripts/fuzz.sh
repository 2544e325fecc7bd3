#!/usr/bin/env bash
# Runs every fuzz target for a bounded time (default 60 s each), one after another.
# Usage: scripts/fuzz.sh [seconds] [target...]   e.g. scripts/fuzz.sh 600 url bridge
# New inputs collect in build/fuzz/fuzz/corpus/<target>; findings land beside them as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
out=build/fuzz/fuzz
if [ "$#" -gt 0 ]; then targets=("$@"); else
  mapfile -t targets < <(ls fuzz/*_fuzz.cpp | sed 's|fuzz/||; s|_fuzz.cpp||')
fi
status=0
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=("-dict=fuzz/dict/$t.dict")
  echo "== $t: ${seconds}s"
  if ! "$out/${t}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$out/$t-" "${dict[@]}" "$out/corpus/$t" "fuzz/corpus/$t" 2>"$out/$t.log"; then
    echo "   FINDING: see $out/$t.log and $out/$t-crash-*"; status=1
  fi
  grep -E '^stat::number_of_executed_units|^Done|^#[0-9]+.*DONE' "$out/$t.log" | tail -2 | sed 's/^/   /'
done
exit "$status"
