#!/usr/bin/env bash
# Large-album figures against the bundled demo service with 《长篇连播》 (2,000 tracks, 80 pages of
# 25, 16 KiB each):
#  a. shaped service (50 ms per answer, 1 MiB/s per connection): the time from the start to the
#     track counts (search, album page, 80 pages; the mode question is then left unanswered) with
#     --jobs 4 against --jobs 1                                        goal: at least 3.2x shorter
#  b. shaped service: the whole run with --jobs 4 --all against aria2c -j 4 fetching only the same
#     2,000 audio addresses                                            goal: at most 1.0x the time
#  c. peak resident memory of --jobs 4 --all on the 2,000-track album against the 100-track album
#     《百回书场》 (unshaped)                                              goal: at most 4 MiB more
#  d. unshaped service: CPU time (user + system) per track of --jobs 4 --all against aria2c -j 4
#                                                                      goal: at most aria2c's
#  e. shaped service, --jobs 4: the time from the start to the first whole track line, and to the
#     end, with the mode given by --all (the first pages' tracks download while later pages are
#     still collected) against the mode typed on standard input (nothing downloads before the
#     counts); both write the same transcript                         (figure only, no goal)
# Every figure is the median of RUNS runs (default 3), the contenders taking turns in each round;
# every run must save every track, or the script stops.
#
# Usage: bench/large_album.sh [build-dir]   (default build/release; built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-3}

die() {
  echo "large_album.sh: $*" >&2
  exit 1
}
for tool in curl aria2c awk cmake; do
  command -v "$tool" >/dev/null || die "$tool is missing (script/bootstrap installs it)"
done
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (script/bootstrap installs package time)"

# shellcheck source=bench/demo_service.sh
source bench/demo_service.sh
bench_programs build

tracks=2000
# The command the functions below run goes under "${timer[@]}" when that is set.
timer=()
# Search, index, then no mode answer: the run ends after the counts.
counts_run() {
  local out
  out=$(LANG=C.UTF-8 "$dl" --origin "$origin" --output-dir "$work/q" "$@" <<<$'长篇连播\n1') || true
  [[ $out == *"$tracks"* ]] || die "the counts of $tracks tracks did not appear ($*)"
}
# The whole run of album $1 ($2 tracks) with the options that follow.
all_run() {
  local name=$1 count=$2
  shift 2
  rm -rf "$work/q" && mkdir "$work/q"
  LANG=C.UTF-8 "${timer[@]}" "$dl" --origin "$origin" --output-dir "$work/q" --all "$@" \
    <<<"$name"$'\n1' >/dev/null && expect_files "$work/q" "$count"
}
aria2_run() {
  rm -rf "$work/a" && mkdir "$work/a"
  "${timer[@]}" aria2c -j 4 -x1 -s1 --max-connection-per-server=4 --allow-overwrite=true \
    --auto-file-renaming=false --quiet -d "$work/a" -i "$work/audio.urls" &&
    expect_files "$work/a" "$tracks"
}
# aria2c's input: the play_path of every track of the album, read from the descriptions that one
# logged run asked for (not timed).
audio_addresses() {
  local mark
  mark=$(log_lines)
  all_run 长篇连播 "$tracks" --jobs 4 || die "quellora-dl --all failed"
  log_since "$mark" | grep -o '^GET /tracks/[^ ]*' | sed "s|^GET |$origin|" >"$work/json.urls"
  xargs -n 50 curl -s -w '\n' <"$work/json.urls" |
    sed -n 's/.*"play_path":"\([^"]*\)".*/\1/p' >"$work/audio.urls"
  (($(wc -l <"$work/audio.urls") == tracks)) || die "could not read $tracks play_path values"
}
# With the mode given by --all (given) or typed on standard input (typed): the seconds from the
# start to the first whole track line, then to the end, as "first end".
first_line_run() {
  local input=$'长篇连播\n1\n1' start first="" line
  local args=(--origin "$origin" --output-dir "$work/q" --jobs 4)
  if [[ $1 == given ]]; then
    input=$'长篇连播\n1'
    args+=(--all)
  fi
  rm -rf "$work/q" && mkdir "$work/q"
  start=$EPOCHREALTIME
  while IFS= read -r line; do
    [[ -z $first && $line == *正在下载：* ]] && first=$EPOCHREALTIME
  done < <(LANG=C.UTF-8 "$dl" "${args[@]}" <<<"$input")
  local end=$EPOCHREALTIME
  expect_files "$work/q" "$tracks"
  [[ -n $first ]] || die "no track line ($1)"
  awk -v s="$start" -v f="$first" -v e="$end" 'BEGIN { printf "%.3f %.3f\n", f - s, e - s }'
}
# User + system seconds of the program the function ($@) runs, from /usr/bin/time.
cpu_seconds() {
  timer=(/usr/bin/time -f '%U %S' -o "$work/time.out")
  "$@" >/dev/null || die "failed: $*"
  timer=()
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time.out"
}
# Peak resident KiB of the program the function ($@) runs.
peak_kib() {
  timer=(/usr/bin/time -f '%M' -o "$work/time.out")
  "$@" >/dev/null || die "failed: $*"
  timer=()
  tail -n 1 "$work/time.out"
}

# --- a, b: the shaped service -------------------------------------------------------------
start_service --latency-ms 50 --rate 1024 --audio-bytes 16384 --log
audio_addresses
c1=() c4=() q4=() a4=() fg=() eg=() ft=() et=()
for ((r = 1; r <= runs; r++)); do
  echo "shaped round $r of $runs ..." >&2
  c1+=("$(seconds counts_run --jobs 1)")
  c4+=("$(seconds counts_run --jobs 4)")
  q4+=("$(seconds all_run 长篇连播 "$tracks" --jobs 4)")
  a4+=("$(seconds aria2_run)")
  given=$(first_line_run given)
  typed=$(first_line_run typed)
  fg+=("${given% *}") eg+=("${given#* }") ft+=("${typed% *}") et+=("${typed#* }")
done
stop_service

# --- c, d: the unshaped service -----------------------------------------------------------
start_service --audio-bytes 16384 --log
audio_addresses
rss_large=() rss_small=() cpu_q=() cpu_a=()
for ((r = 1; r <= runs; r++)); do
  echo "unshaped round $r of $runs ..." >&2
  rss_large+=("$(peak_kib all_run 长篇连播 "$tracks" --jobs 4)")
  rss_small+=("$(peak_kib all_run 百回书场 100 --jobs 4)")
  cpu_q+=("$(cpu_seconds all_run 长篇连播 "$tracks" --jobs 4)")
  cpu_a+=("$(cpu_seconds aria2_run)")
done
stop_service

m_c1=$(median "${c1[@]}") m_c4=$(median "${c4[@]}") m_q4=$(median "${q4[@]}")
m_a4=$(median "${a4[@]}")
m_fg=$(median "${fg[@]}") m_eg=$(median "${eg[@]}") m_ft=$(median "${ft[@]}")
m_et=$(median "${et[@]}")
ra=$(ratio "$m_c1" "$m_c4") rb=$(ratio "$m_q4" "$m_a4")
m_rl=$(median "${rss_large[@]}") m_rs=$(median "${rss_small[@]}")
more=$(awk -v a="$m_rl" -v b="$m_rs" 'BEGIN { printf "%.1f\n", (a - b) / 1024 }')
m_cq=$(median "${cpu_q[@]}") m_ca=$(median "${cpu_a[@]}")
per_q=$(awk -v c="$m_cq" -v n="$tracks" 'BEGIN { printf "%.3f\n", c * 1000 / n }')
per_a=$(awk -v c="$m_ca" -v n="$tracks" 'BEGIN { printf "%.3f\n", c * 1000 / n }')

echo "$version; $tracks tracks x 16 KiB; median of $runs runs (each run's figure in brackets)"
printf 'a. to the counts: --jobs 1 %.3f s [%s]  --jobs 4 %.3f s [%s]  %.2fx shorter  goal >= 3.2x  %s\n' \
  "$m_c1" "${c1[*]}" "$m_c4" "${c4[*]}" "$ra" "$(verdict "$ra" '>=' 3.2)"
printf 'b. whole run: --jobs 4 --all %.3f s [%s]  aria2c -j 4 %.3f s [%s]  ratio %.3fx  goal <= 1.0x  %s\n' \
  "$m_q4" "${q4[*]}" "$m_a4" "${a4[*]}" "$rb" "$(verdict "$rb" '<=' 1.0)"
printf 'c. peak RSS: 2,000 tracks %.1f MiB [KiB: %s]  100 tracks %.1f MiB [KiB: %s]  %.1f MiB more  goal <= 4 MiB  %s\n' \
  "$(awk -v k="$m_rl" 'BEGIN { print k / 1024 }')" "${rss_large[*]}" \
  "$(awk -v k="$m_rs" 'BEGIN { print k / 1024 }')" "${rss_small[*]}" "$more" "$(verdict "$more" '<=' 4)"
printf 'd. CPU per track: quellora-dl %.3f ms [s: %s]  aria2c %.3f ms [s: %s]  goal: at most aria2c  %s\n' \
  "$per_q" "${cpu_q[*]}" "$per_a" "${cpu_a[*]}" "$(verdict "$per_q" '<=' "$per_a")"
printf 'e. first track line / end, --jobs 4: mode given (--all) %.3f s [%s] / %.3f s [%s]  mode typed %.3f s [%s] / %.3f s [%s]\n' \
  "$m_fg" "${fg[*]}" "$m_eg" "${eg[*]}" "$m_ft" "${ft[*]}" "$m_et" "${et[*]}"
