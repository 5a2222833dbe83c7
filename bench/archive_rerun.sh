#!/usr/bin/env bash
# Re-run figures of the download archive against the bundled demo service, shaped like a real
# network: every answer waits 50 ms, every connection carries at most 1 MiB/s, every track is
# 128 KiB. The album is 《百回书场》 (100 tracks, 25 to a page).
#  1. the first run: quellora-dl --jobs 4 --archive <tmp>/archive.sqlite into an empty output
#     folder (saves every track and records it in the archive)
#  2. the re-run: the same command again, same archive, same output folder, RUNS rounds (default
#     3): its median wall time and, for every round, the description (/tracks/*.json) and audio
#     (/audio/*) requests the service logged during it
#                                  goal: zero description and audio requests on the re-run
# Every re-run must end with "提示信息：已保存0条声音，跳过100条，失败0条" and leave the 100 files
# in place; the figures are printed all the same, then the script exits non-zero when one did not.
#
# Usage: bench/archive_rerun.sh [build-dir]   (default build/release)
#        RUNS=5 bench/archive_rerun.sh        (more rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-3}

die() { echo "archive_rerun.sh: $*" >&2; exit 1; }

command -v awk >/dev/null || die "awk is missing"
((runs >= 1)) || die "RUNS must be at least 1"

# shellcheck source=bench/demo_service.sh
source bench/demo_service.sh
bench_programs
grep -q -- "--archive" <<<"$("$dl" --help)" || die "$build/bin/quellora-dl has no --archive"


# --- helpers ------------------------------------------------------------------------------
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }
file_count() { find "$1" -type f | wc -l; }
# The last non-empty line of file $1, without the console's carriage returns.
closing_line() { tr -d '\r' <"$1" | awk 'NF { last = $0 } END { print last }'; }
count_descriptions() { grep -c '^GET /tracks/[^ ]*\.json' "$1" || true; }
count_audio() { grep -c '^GET /audio/' "$1" || true; }

tracks=100
album_answers=$'百回书场\n1\n1\n'  # the album name, its index in the list, mode 1: download all
skipped_all="提示信息：已保存0条声音，跳过${tracks}条，失败0条"
archive=$work/archive.sqlite
out=$work/q  # the output folder both runs share; the archive lies outside it

# Runs quellora-dl once with the archive into $out; stdout to file $1. Sets t (wall seconds) and
# rc (exit code); never stops the script.
archive_run() {
  local t0=$EPOCHREALTIME
  rc=0
  LANG=C.UTF-8 "$dl" --origin "$origin" --output-dir "$out" --jobs 4 --archive "$archive" \
    <<<"$album_answers" >"$1" || rc=$?
  t=$(elapsed "$t0" "$EPOCHREALTIME")
}

# --- the first run ------------------------------------------------------------------------
start_service --latency-ms 50 --rate 1024 --audio-bytes 131072 --log
mkdir "$out"
mark=$(log_lines)
archive_run "$work/first.out"
log_since "$mark" >"$work/first.requests"
((rc == 0)) || die "the first run failed (exit code $rc): $(closing_line "$work/first.out")"
n=$(file_count "$out")
((n == tracks)) || die "the first run left $n files in $out, not $tracks"
[[ -s $archive ]] || die "the first run wrote no archive"
first_t=$t
first_desc=$(count_descriptions "$work/first.requests")
first_audio=$(count_audio "$work/first.requests")
((first_audio == tracks)) || die "the first run made $first_audio audio requests, not $tracks"

# --- the re-runs --------------------------------------------------------------------------
times=() descs=() audios=() problems=()
for ((r = 1; r <= runs; r++)); do
  echo "re-run $r of $runs ..." >&2
  mark=$(log_lines)
  archive_run "$work/rerun.out"
  log_since "$mark" >"$work/rerun.requests"
  times+=("$t")
  descs+=("$(count_descriptions "$work/rerun.requests")")
  audios+=("$(count_audio "$work/rerun.requests")")
  ((rc == 0)) || problems+=("re-run $r: exit code $rc")
  last=$(closing_line "$work/rerun.out")
  [[ $last == "$skipped_all" ]] || problems+=("re-run $r: closing line \"$last\", not \"$skipped_all\"")
  n=$(file_count "$out")
  ((n == tracks)) || problems+=("re-run $r: $n files in the output folder, not $tracks")
done
stop_service

m_t=$(median "${times[@]}")
total_requests=0
for ((i = 0; i < runs; i++)); do
  total_requests=$((total_requests + descs[i] + audios[i]))
done
verdict=$( ((total_requests == 0)) && echo PASS || echo MISS)

echo "$version; $tracks tracks x 128 KiB, 50 ms per answer, 1 MiB/s per connection; --jobs 4 --archive"
printf 'first run: %.3f s  (%d description and %d audio requests)\n' \
  "$first_t" "$first_desc" "$first_audio"
printf 're-run: median %.3f s of %d [%s]\n' "$m_t" "$runs" "${times[*]}"
for ((i = 0; i < runs; i++)); do
  printf '  re-run %d: %.3f s, %d description requests, %d audio requests\n' \
    "$((i + 1))" "${times[i]}" "${descs[i]}" "${audios[i]}"
done
printf 'goal: zero description and audio requests on the re-run  %s\n' "$verdict"
if ((${#problems[@]} > 0)); then
  printf 'archive_rerun.sh: %s\n' "${problems[@]}" >&2
  echo "archive_rerun.sh: not every re-run skipped every track" >&2
  exit 1
fi
echo "every re-run skipped all $tracks tracks (\"$skipped_all\")"
