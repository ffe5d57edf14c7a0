#!/usr/bin/env bash
# Installs what is missing, builds, then starts the program (run) or runs every test (test).
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-run}"
case "$mode" in run|test) ;; *) echo "usage: $0 run|test" >&2; exit 2 ;; esac

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth ccache python3 clang libclang-rt-14-dev
          xdg-utils libxlsxwriter-dev libgif-dev qt6-image-formats-plugins qt6-pdf-dev unzip
          qtkeychain-qt6-dev gnome-keyring dbus-daemon dbus-bin openssl qt6-base-private-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
if command -v ccache >/dev/null; then
  # Paths below this checkout are hashed relative to it, so other checkouts share the cache.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"

if [ "$mode" = run ]; then
  cmake --build build
  exec build/app/pemtra "${@:2}"
fi

# The fuzz targets of the readers of outside input (clang with libFuzzer and the
# sanitizers; line tables are all a sanitizer report needs) build and run
# beside the program's build and tests, at a lower priority: they fill the
# cores the program's build leaves idle and its tests, which mostly wait on the
# drive emulator, do not use. Each replays its corpus, then tries new inputs
# for a few seconds.
mkdir -p build-fuzz
(nice -n 10 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" \
   -DPEMTRA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" &&
 nice -n 10 cmake --build build-fuzz &&
 nice -n 10 ctest --test-dir build-fuzz --output-on-failure -j4) >build-fuzz/ctest-output.txt 2>&1 &
fuzz=$!
trap 'kill "$fuzz" 2>/dev/null || true' EXIT

cmake --build build
# The start-up test under a virtual X display, then every test on the offscreen platform.
xvfb-run -a env -u QT_QPA_PLATFORM build/tests/program_start_tests
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)" 2>&1 | tee build/ctest-output.txt
# The window benchmarks, briefly: their times go to the log, nothing is asserted on them.
for bench in editor_bench overview_bench line_bench strip_chart_bench rtf_reader_bench report_bench trend_playback_bench; do
  QT_QPA_PLATFORM=offscreen "build/bench/$bench" --benchmark_min_time=0.2 2>/dev/null | grep '^BM_'
done
QT_QPA_PLATFORM=offscreen build/bench/trend_bench --benchmark_filter=Redraw --benchmark_min_time=0.2 2>/dev/null | grep '^BM_'
QT_QPA_PLATFORM=offscreen build/bench/monitor_pace_bench --benchmark_filter=Frame --benchmark_min_time=0.2 2>/dev/null | grep '^BM_'
if ! wait "$fuzz"; then
  cat build-fuzz/ctest-output.txt
  echo "The fuzz targets did not build or did not pass." >&2
  exit 1
fi
sed -n '/^Test project/,$p' build-fuzz/ctest-output.txt
# One closing line with the counts of both; ctest's own summary is followed by its list of skipped tests.
total=0 failed=0 skipped=0
for output in build/ctest-output.txt build-fuzz/ctest-output.txt; do
  summary=$(grep -E '^[0-9]+% tests passed' "$output" | tail -n 1)
  total=$((total + ${summary##*out of }))
  failed=$((failed + $(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")))
  skipped=$((skipped + $(grep -c '\*\*\*Skipped' "$output" || true)))
done
echo "tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
