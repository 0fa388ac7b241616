#!/bin/sh
# Fuzzes the JSON text reader for a bounded time in a build folder of its own.
#   scripts/fuzz.sh [seconds]        (default 60)
# FUZZ_CXX picks the compiler (default: clang++ when it can build the tree,
# else g++, whose coverage hooks feed the same libFuzzer runtime).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

if [ -z "${FUZZ_CXX:-}" ]; then
  # clang before 16 cannot compile libstdc++'s <expected>.
  if printf '#include <expected>\nstd::expected<int,int> e{1};\n' |
      clang++ -std=c++2b -x c++ -fsyntax-only - >/dev/null 2>&1; then
    FUZZ_CXX=clang++
  else
    FUZZ_CXX=g++
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$FUZZ_CXX" -DTAVO_FUZZ=ON -DTAVO_BUILD_TESTS=OFF \
  -DTAVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target tavo_json_fuzz

corpus="$build/fuzz/corpus"
mkdir -p "$corpus"
# Seeds: a few shapes the reader meets.
printf '%s' '[{"id":1,"name":"a","price":"10.50","counts":[-1,2],"shade":"red","position":3,"ratio":0.5}]' >"$corpus/seed-rows"
printf '%s' '[{"kind":"rename","id":12,"name":"Shoes"},["row",1,"b",null,[],{"blue":null}],["drop"]]' >"$corpus/seed-ops"
printf '%s' '{"12":[["green","x"]],"7":[]}' >"$corpus/seed-map"

cd "$build/fuzz"
exec ./tavo_json_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$corpus"
