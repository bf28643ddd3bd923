#!/bin/sh
# Fresh processes side by side: for ROUNDS rounds, reads the level's three
# files (bench_read_files, plain and --huge) and runs `check --no-decode`
# of each quored-tool given, one after the other in every round; prints
# the median wall time of each in milliseconds and its ratio to the plain
# read. The files sit in the page cache for every side.
#
# usage: interleaved_load.sh READER LEVEL_DIR ROUNDS TOOL...
set -eu
reader=$1
dir=$2
rounds=$3
shift 3
grf=$(ls "$dir"/*.grf | head -n 1)
swp=$(ls "$dir"/*-130.swp | head -n 1)
pid=$(ls "$dir"/*-130.pid | head -n 1)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s%N; }
run() {  # name, command...
  name=$1
  shift
  start=$(now)
  "$@" > /dev/null 2>&1
  end=$(now)
  echo $(( (end - start) / 1000 )) >> "$out/$name"
}

i=0
while [ "$i" -lt "$rounds" ]; do
  run read "$reader" "$grf" "$pid" "$swp"
  run read_huge "$reader" --huge "$grf" "$pid" "$swp"
  n=0
  for tool in "$@"; do
    run "tool$n" "$tool" check --no-decode "$swp"
    n=$((n + 1))
  done
  i=$((i + 1))
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
read_us=$(median "$out/read")
printf '%-40s %8.1f ms\n' "read" "$(echo "$read_us" | awk '{ print $1 / 1000 }')"
printf '%-40s %8.1f ms  (%.2f of the read)\n' "read into huge pages" \
  "$(median "$out/read_huge" | awk '{ print $1 / 1000 }')" \
  "$(median "$out/read_huge" | awk -v r="$read_us" '{ print $1 / r }')"
n=0
for tool in "$@"; do
  t=$(median "$out/tool$n")
  printf '%-40s %8.1f ms  (%.2f times the read)\n' "$tool" \
    "$(echo "$t" | awk '{ print $1 / 1000 }')" "$(echo "$t" | awk -v r="$read_us" '{ print $1 / r }')"
  n=$((n + 1))
done
