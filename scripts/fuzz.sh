#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each for a bounded time
# (default 60 seconds each), starting from a copy of its seed corpus.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
scripts/install-deps.sh

# FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION drops the package scanner's 1 MiB
# scratch reserve, which would otherwise bound each target to a few dozen
# inputs a second.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
flags+=" -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"

targets=(PackageScanner:scanner PackageValidator:validator PackageExtractor:extractor CustomData:customdata
  MSTParser:mstparser MSTValidator:mstvalidator MSTCompiler:mstcompiler)
targets+=(FlashID:flashid VendorRecords:vendorrecords)
targets+=(RBlockCommandLine:rblockline RBlockTables:rblocktables)
targets+=(MSTResultsLog:mstresults MSTEventListing:mstevents)
targets+=(LsscsiListing:lsscsi)
targets+=(LogBundle:logbundle)
names=()
for t in "${targets[@]}"; do names+=("${t%%:*}Fuzzer"); done
cmake --build build-fuzz -j "$(nproc)" --target "${names[@]}"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
  name=${t%%:*}Fuzzer
  corpus=${t##*:}
  # New inputs go to a work folder; the committed seeds stay as they are.
  work=build-fuzz/corpus/$corpus
  mkdir -p "$work" build-fuzz/artifacts
  echo "== $name for ${seconds}s"
  build-fuzz/fuzz/"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/artifacts/"$corpus"- "$work" fuzz/corpus/"$corpus"
done
echo "Fuzzing finished without findings."
