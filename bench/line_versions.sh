#!/usr/bin/env bash
# serial_line_bench built against other versions of the serial line, and the
# same cases run on each of them, one version after the other for each case,
# so that the figures of one case come from the same minutes of the machine.
#
#   bench/line_versions.sh [-f FILTER]... [--callgrind] [--build-only] COMMIT...
#
# Each COMMIT gets a worktree of its own under $PEMTRA_LINE_VERSIONS
# (/work/line-versions unless set), /work/line-versions/<short hash>, with
# this checkout's bench (SerialLineBench.cpp, BenchEmulator.*, the bench
# folder's CMakeLists.txt) and drive emulator and line model (DriveEmulator.*,
# DriveBehaviours.*, LineModel.*, PseudoTerminal.h) laid over it: the version
# measured is its serial line, every other part of the run is this
# checkout's. Where the commit's emulator library lacks LineModel.cpp it is
# added; where its frame helpers lack one the line model uses, the worktree
# gets a copy of it; bench sources this CMakeLists.txt names and the commit
# lacks are copied (never built). Only serial_line_bench is built, with
# ccache where there is one, so a commit built once before builds in seconds.
#
# -f FILTER    a --benchmark_filter of the bench; several run one after the
#              other. Without one, the build is all that happens.
# --callgrind  also counts the instructions of one read under callgrind: the
#              Cpu/Whole and Cpu/Pieces cases with collection on only inside
#              the request layer's quiet read and libmodbus's read, their
#              count divided by the reads made ("instructions per read" where
#              the kernel gives the bench no counter).
# --build-only lay over and build, run nothing.
#
# Results go to $PEMTRA_LINE_VERSIONS/results/<date-time>/: per case and
# commit the console table (<n>-<short hash>.txt) and Google Benchmark's JSON
# (<n>-<short hash>.json), and a summary.txt with the commands and the
# callgrind counts. Example, the cases of the way back on the line two
# versions ago, the line before and the line now:
#
#   bench/line_versions.sh -f 'BM_BackAfter/' -f 'BM_ReopenedAfterLate/' 7a3c1a0 0a40021 main
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
root=${PEMTRA_LINE_VERSIONS:-/work/line-versions}
command_line=$(printf '%q ' "$0" "$@")
filters=()
callgrind=false
build_only=false
commits=()
while (($#)); do
  case "$1" in
    -f) filters+=("$2"); shift 2 ;;
    --callgrind) callgrind=true; shift ;;
    --build-only) build_only=true; shift ;;
    -h|--help) sed -n '2,35p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) commits+=("$1"); shift ;;
  esac
done
if ((${#commits[@]} == 0)); then
  echo "usage: $0 [-f FILTER]... [--callgrind] [--build-only] COMMIT..." >&2
  exit 2
fi

laid=(bench/SerialLineBench.cpp bench/BenchEmulator.h bench/BenchEmulator.cpp bench/CMakeLists.txt
      tests/DriveEmulator.h tests/DriveEmulator.cpp tests/DriveBehaviours.h tests/DriveBehaviours.cpp
      tests/LineModel.h tests/LineModel.cpp tests/PseudoTerminal.h)

# Copies only what differs, so that ninja rebuilds only what changed.
install_file() {
  mkdir -p "$(dirname "$2")"
  cmp -s "$1" "$2" || cp "$1" "$2"
}

# The worktree of `commit` with this checkout's bench laid over it, built.
prepare() {
  local commit=$1 dir=$2
  if [ ! -e "$dir/.git" ]; then
    mkdir -p "$root"
    git -C "$here" worktree add --detach -q "$dir" "$commit"
  elif [ "$(git -C "$dir" rev-parse HEAD)" != "$commit" ]; then
    git -C "$dir" checkout -q --force --detach "$commit"
  fi
  local file tmp
  tmp=$(mktemp -d)
  for file in "${laid[@]}"; do install_file "$here/$file" "$dir/$file"; done
  for file in $(grep -o '[A-Za-z]*\.cpp' "$here/bench/CMakeLists.txt" | sort -u); do
    [ -e "$dir/bench/$file" ] || install_file "$here/bench/$file" "$dir/bench/$file"
  done
  # The emulator library of the commit, with the line model in it.
  git -C "$dir" show "$commit:tests/CMakeLists.txt" >"$tmp/tests.cmake"
  if ! grep -q 'LineModel.cpp' "$tmp/tests.cmake"; then
    sed -i '/pemtra_library(pemtra_drive_emulator tests/,/SOURCES/ s/DriveBehaviours\.h/DriveBehaviours.h LineModel.cpp LineModel.h/' \
      "$tmp/tests.cmake"
    grep -q 'LineModel.cpp' "$tmp/tests.cmake" || { echo "$commit: no place for LineModel.cpp" >&2; return 1; }
  fi
  install_file "$tmp/tests.cmake" "$dir/tests/CMakeLists.txt"
  # Frame helpers the line model uses that the commit lacks: this
  # checkout's, appended to its frames.
  git -C "$dir" show "$commit:comm/ModbusFrames.h" >"$tmp/frames.h"
  git -C "$dir" show "$commit:comm/ModbusFrames.cpp" >"$tmp/frames.cpp"
  if ! grep -q 'int RtuReplyLength(uint8_t function)' "$tmp/frames.h"; then
    printf '\nnamespace pemtra {\n// For the line model laid over this version.\nint RtuReplyLength(uint8_t function);\n} // namespace pemtra\n' >>"$tmp/frames.h"
    { printf '\nnamespace pemtra {\n'
      sed -n '/^int RtuReplyLength(uint8_t function)$/,/^}$/p' "$here/comm/ModbusFrames.cpp"
      printf '} // namespace pemtra\n'; } >>"$tmp/frames.cpp"
  fi
  install_file "$tmp/frames.h" "$dir/comm/ModbusFrames.h"
  install_file "$tmp/frames.cpp" "$dir/comm/ModbusFrames.cpp"
  rm -rf "$tmp"

  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # Paths below the worktree hash relative to it: every version shares the cache.
  CCACHE_BASEDIR="$dir" CCACHE_NOHASHDIR=1 \
    cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >"$dir/build-configure.log" 2>&1 ||
    { cat "$dir/build-configure.log" >&2; return 1; }
  CCACHE_BASEDIR="$dir" CCACHE_NOHASHDIR=1 cmake --build "$dir/build" --target serial_line_bench >"$dir/build.log" 2>&1 ||
    { tail -n 60 "$dir/build.log" >&2; return 1; }
  if grep -q 'warning:' "$dir/build.log"; then
    echo "$commit: the build warned (see $dir/build.log)" >&2
  fi
}

declare -A dirs
for name in "${commits[@]}"; do
  commit=$(git -C "$here" rev-parse --verify "$name^{commit}")
  short=$(git -C "$here" rev-parse --short=7 "$commit")
  dirs[$name]="$root/$short"
  echo "== $name ($short): building in ${dirs[$name]}"
  prepare "$commit" "${dirs[$name]}"
done
$build_only && exit 0
((${#filters[@]})) || $callgrind || exit 0

out="$root/results/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
summary="$out/summary.txt"
{
  echo "bench from: $(git -C "$here" rev-parse --short=7 HEAD) ($here)"
  echo "command: $command_line"
  for name in "${commits[@]}"; do echo "$name: $(git -C "${dirs[$name]}" rev-parse --short=7 HEAD)"; done
} >"$summary"

n=0
for filter in "${filters[@]}"; do
  n=$((n + 1))
  for name in "${commits[@]}"; do
    dir=${dirs[$name]}
    short=$(git -C "$dir" rev-parse --short=7 HEAD)
    echo "== case $n ($filter) on $name ($short)" | tee -a "$summary"
    "$dir/build/bench/serial_line_bench" --benchmark_filter="$filter" --benchmark_counters_tabular=true \
      --benchmark_out="$out/$n-$short.json" --benchmark_out_format=json 2>&1 | tee "$out/$n-$short.txt"
  done
done

if $callgrind; then
  for name in "${commits[@]}"; do
  for cpu in Whole Pieces; do
    dir=${dirs[$name]}
    short=$(git -C "$dir" rev-parse --short=7 HEAD)-$cpu
    echo "== callgrind: one read on $name ($short), $cpu" | tee -a "$summary"
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind-$short.out" \
      --toggle-collect='pemtra::ReadDriveRegisterQuiet*' --toggle-collect='modbus_read_registers' \
      "$dir/build/bench/serial_line_bench" --benchmark_filter="BM_Cpu/$cpu/" --benchmark_counters_tabular=true \
      >"$out/callgrind-$short.txt" 2>&1
    # Each read function's callers with their call counts, then the function
    # with its inclusive count: instructions a read, by caller.
    callgrind_annotate --inclusive=yes --tree=caller "$out/callgrind-$short.out" >"$out/callgrind-$short.tree" 2>/dev/null
    python3 - "$out/callgrind-$short.tree" <<'PY' | tee -a "$summary"
import re, sys
callers = []
for line in open(sys.argv[1]):
    caller = re.match(r"\s*([\d,]+) \(.*?\)\s+<\s+(?:[^\s:]*:)?(.*) \((\d+)x\)", line)
    if caller:
        name, depth = "", 0
        for c in caller.group(2).replace("(anonymous namespace)::", ""):
            depth += (c == "<") - (c == ">")
            if c == "(" and depth == 0:
                break
            name += c
        name = re.sub(r"<.*>", "<...>", name)
        callers.append((int(caller.group(1).replace(",", "")), int(caller.group(3)), name))
        continue
    own = re.match(r"\s*[\d,]+ \(.*?\)\s+\*\s+(?:[^\s:]*:)?([^\s(]*)", line)
    if own and re.search(r"ReadDriveRegisterQuiet$|modbus_read_registers$", own.group(1)):
        for ir, calls, name in callers:
            print(f"  {own.group(1)}: {ir / calls:,.0f} instructions a read over {calls} reads from {name}")
    if own or not line.strip():
        callers = []
PY
  done
  done
fi
echo "results: $out"
