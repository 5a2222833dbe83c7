#!/usr/bin/env bash
# Download engine figures against the bundled demo service, shaped like a real network: every
# answer waits 50 ms, every connection carries at most 1 MiB/s, every track is 128 KiB. The album
# is 《百回书场》 (100 tracks, 25 to a page).
#  a. quellora-dl --jobs 4 (the whole dialogue: search, album pages, descriptions, audio) against
#     aria2c -j 4 fetching only the same 100 audio addresses          goal: at most 1.1x the time
#  b. --jobs 4 against --jobs 1                                       goal: at least 4x faster
#  c. --jobs 1 against curl replaying the very requests --jobs 1 made, in the same order: the
#     faster of one curl process keeping connections alive and one sending "Connection: close"
#                                                                     goal: at most 1.1x the time
#  d. peak resident memory of --jobs 8 saving 200 MiB tracks (unshaped service, 《三国志》,
#     12 tracks)                                                      goal: under 32 MiB
# Every figure is the median of RUNS runs (default 3); the contenders take turns within each
# round, so a slow moment of the machine hits them alike. Every run must save every track, or
# the script stops: a failed run would otherwise pass for a fast one.
#
# Usage: bench/engine.sh [build-dir]   (default build/release; built when missing)
#        RUNS=5 bench/engine.sh        (more rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-3}

die() { echo "engine.sh: $*" >&2; exit 1; }

# --- tools --------------------------------------------------------------------------------
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || die "$tool is missing (script/bootstrap installs it)"
  done
}
need curl aria2c awk cmake
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (script/bootstrap installs package time)"

# shellcheck source=bench/demo_service.sh
source bench/demo_service.sh
bench_programs build
# --retries exists only in newer builds; (c) wants no retries, so pass it only where it exists.
retries=()
grep -q -- "--retries" <<<"$("$dl" --help)" && retries=(--retries 0)

# --- contenders (each starts from an empty output folder) ---------------------------------
tracks=100
album_answers=$'百回书场\n1\n1\n'  # the album name, its index in the list, mode 1: download all

# quellora-dl through the whole dialogue; extra options follow.
quellora_run() {
  rm -rf "$work/q" && mkdir "$work/q"
  LANG=C.UTF-8 "$dl" --origin "$origin" --output-dir "$work/q" "$@" <<<"$album_answers" >/dev/null &&
    expect_files "$work/q" "$tracks"
}
aria2_run() {
  rm -rf "$work/a" && mkdir "$work/a"
  aria2c -j 4 -x1 -s1 --max-connection-per-server=4 --allow-overwrite=true \
    --auto-file-renaming=false --quiet -d "$work/a" -i "$work/audio.urls" &&
    expect_files "$work/a" "$tracks"
}
# One curl process working through the config file $1 (see write_replay).
curl_run() {
  rm -rf "$work/c" && mkdir "$work/c"
  curl -K "$1" && expect_files "$work/c" "$tracks"
}

# Writes a curl config that replays the logged requests (file $1) in order: one URL per group,
# groups joined by "next" so that each keeps its own options; HTTP/1.0 requests (the audio) are
# sent as HTTP/1.0 and saved, the others (pages, descriptions) are read and dropped, as the
# program keeps them only in memory. Extra header lines ($3...) go into every group.
write_replay() {
  local requests=$1 config=$2 extra=("${@:3}") method target http line n=0
  : >"$config"
  while read -r method target http; do
    [[ $method == GET ]] || die "unexpected request in the log: $method $target"
    ((n++ > 0)) && echo next >>"$config"
    {
      echo "silent"
      echo "show-error"
      echo "url = \"$origin$target\""
      echo 'user-agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"'
      echo 'header = "Accept: */*"'
      for line in "${extra[@]}"; do echo "header = \"$line\""; done
      if [[ $http == HTTP/1.0 ]]; then
        echo "http1.0"
        echo "output = \"$work/c/$n.mp3\""
      else
        echo 'output = "/dev/null"'
      fi
    } >>"$config"
  done <"$requests"
}

# --- a, b, c: the shaped service ----------------------------------------------------------
start_service --latency-ms 50 --rate 1024 --audio-bytes 131072 --log

# Warm-up and the request list: one --jobs 1 run with the service logging what it answers.
mark=$(log_lines)
quellora_run --jobs 1 "${retries[@]}" || die "quellora-dl --jobs 1 failed"
log_since "$mark" >"$work/requests"
audio_requests=$(grep -c '^GET /audio/' "$work/requests" || true)
((audio_requests == tracks)) || die "quellora-dl made $audio_requests audio requests, not $tracks"
write_replay "$work/requests" "$work/keep.curl"
write_replay "$work/requests" "$work/close.curl" "Connection: close"

# aria2c's input: the play_path of every track description, fetched here (not timed).
grep -o '^GET /tracks/[^ ]*' "$work/requests" | sed "s|^GET |$origin|" >"$work/json.urls"
xargs curl -s -w '\n' <"$work/json.urls" | sed -n 's/.*"play_path":"\([^"]*\)".*/\1/p' \
  >"$work/audio.urls"
(($(wc -l <"$work/audio.urls") == tracks)) || die "could not read $tracks play_path values"

# The replay must ask exactly what quellora-dl asked, in the same order.
mark=$(log_lines)
curl_run "$work/keep.curl" || die "curl replay failed"
cmp -s <(log_since "$mark") "$work/requests" || die "the curl replay's requests differ from quellora-dl's"
aria2_run || die "aria2c failed"

q4=() q1=() a4=() ck=() cc=()
for ((r = 1; r <= runs; r++)); do
  echo "round $r of $runs ..." >&2
  q4+=("$(seconds quellora_run --jobs 4)")
  a4+=("$(seconds aria2_run)")
  q1+=("$(seconds quellora_run --jobs 1 "${retries[@]}")")
  ck+=("$(seconds curl_run "$work/keep.curl")")
  cc+=("$(seconds curl_run "$work/close.curl")")
done
stop_service
rm -rf "$work/q" "$work/a" "$work/c"

m_q4=$(median "${q4[@]}") m_a4=$(median "${a4[@]}") m_q1=$(median "${q1[@]}")
m_ck=$(median "${ck[@]}") m_cc=$(median "${cc[@]}")
if awk -v k="$m_ck" -v c="$m_cc" 'BEGIN { exit !(k <= c) }'; then
  m_curl=$m_ck curl_name="kept alive"
else
  m_curl=$m_cc curl_name="Connection: close"
fi
ra=$(ratio "$m_q4" "$m_a4")
rb=$(ratio "$m_q1" "$m_q4")
rc=$(ratio "$m_q1" "$m_curl")

echo "$version; $tracks tracks x 128 KiB, 50 ms per answer, 1 MiB/s per connection;" \
  "median of $runs runs (seconds of each run in brackets)"
printf 'a. --jobs 4 %.3f s [%s]  aria2c -j 4 %.3f s [%s]  ratio %.3fx  goal <= 1.1x  %s\n' \
  "$m_q4" "${q4[*]}" "$m_a4" "${a4[*]}" "$ra" "$(verdict "$ra" '<=' 1.1)"
printf 'b. --jobs 1 %.3f s [%s]  --jobs 4 %.3f s  speed-up %.3fx  goal >= 4x  %s\n' \
  "$m_q1" "${q1[*]}" "$m_q4" "$rb" "$(verdict "$rb" '>=' 4)"
printf 'c. --jobs 1%s %.3f s  curl kept alive %.3f s [%s]  curl Connection: close %.3f s [%s]\n' \
  "${retries[*]:+ ${retries[*]}}" "$m_q1" "$m_ck" "${ck[*]}" "$m_cc" "${cc[*]}"
printf '   against the faster curl (%s): ratio %.3fx  goal <= 1.1x  %s\n' \
  "$curl_name" "$rc" "$(verdict "$rc" '<=' 1.1)"

# --- d: peak memory while 8 jobs save 200 MiB tracks -------------------------------------
big_album=$'三国志\n1\n1\n'  # 12 tracks: all 8 jobs busy at once
big_tracks=12
big_bytes=$((200 * 1024 * 1024))
need_mib=$((big_tracks * 200 + 512))
free_mib=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
((free_mib >= need_mib)) || die "part d needs $need_mib MiB free in $work, has $free_mib"

start_service --audio-bytes "$big_bytes"
peaks=()
for ((r = 1; r <= runs; r++)); do
  rm -rf "$work/big" && mkdir "$work/big"
  LANG=C.UTF-8 /usr/bin/time -f '%M' -o "$work/time.out" \
    "$dl" --origin "$origin" --output-dir "$work/big" --jobs 8 <<<"$big_album" >/dev/null ||
    die "quellora-dl --jobs 8 failed on 200 MiB tracks"
  expect_files "$work/big" "$big_tracks"
  size=$(find "$work/big" -type f -printf '%s\n' | sort -u)
  [[ $size == "$big_bytes" ]] || die "200 MiB tracks saved with sizes $size"
  rm -rf "$work/big"  # 2.4 GiB a run: gone before the next
  peaks+=("$(tail -n 1 "$work/time.out")")
done
stop_service
peak_max=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1)
peak_mib=$(awk -v k="$peak_max" 'BEGIN { printf "%.1f\n", k / 1024 }')
printf 'd. --jobs 8, %d tracks x 200 MiB: peak RSS median %.1f MiB, highest %.1f MiB [KiB: %s]  goal < 32 MiB  %s\n' \
  "$big_tracks" "$(awk -v k="$(median "${peaks[@]}")" 'BEGIN { print k / 1024 }')" "$peak_mib" \
  "${peaks[*]}" "$(verdict "$peak_mib" '<' 32)"
