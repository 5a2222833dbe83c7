#!/usr/bin/env bash
# Album download figures against the bundled demo service:
#  1. wall time of the sequential quellora-dl (--jobs 1 --retries 0) saving 100 tracks of 1 MiB,
#     against one curl process replaying the same requests in the same order and shape: pages and
#     descriptions over one kept-alive HTTP/1.1 connection, each audio file its own HTTP/1.0
#     request (a curl config with "next" between requests, "http1.0" on the audio ones); goal: at
#     most 1.05x;
#  2. wall time of quellora-dl --jobs 1 with its default retries, whose audio requests go over
#     kept-alive HTTP/1.1 connections, against one curl process making every request over
#     kept-alive HTTP/1.1 (the same config without "http1.0"); goal: at most 1.1x;
#  3. the peak resident memory of quellora-dl while it saves 200 MiB tracks (goal: under 32 MiB).
#
# The 100 tracks are the demo catalogue's album 《百回书场》 (100 tracks, 25 to a page).
#
# Usage: bench/album_download.sh [build-dir]   (default build/release; built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
die() { echo "album_download.sh: $*" >&2; exit 1; }
# shellcheck source=bench/demo_service.sh
source bench/demo_service.sh
bench_programs build
now() { date +%s.%N; }

# Runs the command with stdin passed on and stdout discarded; prints its peak RSS in KiB.
peak_rss_kib() {
  cat >"$work/stdin"
  if [[ -x /usr/bin/time ]]; then
    LANG=C.UTF-8 /usr/bin/time -f '%M' -o "$work/time.out" "$@" <"$work/stdin" >/dev/null
    tail -n 1 "$work/time.out"
    return
  fi
  # Without GNU time: poll the high-water mark the kernel keeps (VmHWM) until the child ends.
  LANG=C.UTF-8 "$@" <"$work/stdin" >/dev/null &
  local pid=$! peak=0 hwm
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [[ -n $hwm && $hwm -gt $peak ]] && peak=$hwm
    sleep 0.02
  done
  wait "$pid" || true
  echo "$peak"
}

# --- 1. 100 tracks of 1 MiB: sequential quellora-dl against a same-shape curl replay -------
runs=3
start_service --audio-bytes 1048576
query='%E7%99%BE%E5%9B%9E'  # 百回

# quellora_once [OPTION...]: one run saving the album; --jobs 1 --retries 0 unless options given.
quellora_once() {
  rm -rf "$work/q" && mkdir -p "$work/q"
  local options=("$@")
  ((${#options[@]} > 0)) || options=(--jobs 1 --retries 0)
  printf '百回\n1\n1\n' | LANG=C.UTF-8 "$dl" --origin "$origin" --output-dir "$work/q" \
    "${options[@]}" >/dev/null
}

# One request of the replay's curl config; "next" separates it from the one before.
replay_request() {
  local url=$1 output=$2 version=${3:-}
  printf 'next\n'
  [[ -n $version ]] && printf '%s\n' "$version"
  printf 'url = "%s"\noutput = "%s"\n' "$url" "$output"
}

# Learns the album's requests once (not timed) and writes them as one curl config, in the order
# the program makes them: the search page twice, the album page, its track pages, then per track
# its description and its audio.
write_replay() {
  local link=/u4004/album/9 first pages ids=() id json play
  first=$(curl -s "$origin$link")
  pages=$(grep -o "data-page='[0-9]'" <<<"${first#*pagingBar_wrapper}" | wc -l || true)
  ((pages == 0)) && pages=1
  {
    printf 'silent\nurl = "%s"\noutput = "/dev/null"\n' "$origin/search/$query"
    replay_request "$origin/search/$query" /dev/null
    replay_request "$origin$link" /dev/null
    for ((p = 1; p <= pages; p++)); do
      replay_request "$origin$link?page=$p" /dev/null
      while read -r id; do ids+=("$id"); done < <(curl -s "$origin$link?page=$p" |
        grep -o 'href="/u4004/sound/[^"]*"' | sed 's|.*/sound/||; s|"$||')
    done
    for id in "${ids[@]}"; do
      json=$(curl -s "$origin/tracks/$id.json")
      play=$(sed 's/.*"play_path":"\([^"]*\)".*/\1/' <<<"$json")
      replay_request "$origin/tracks/$id.json" /dev/null
      replay_request "$play" "$work/c/$id.MP3" http1.0
    done
  } >"$work/replay.curl"
}
# curl_once [CONFIG]: one replay (default: the same-shape one).
curl_once() {
  rm -rf "$work/c" && mkdir -p "$work/c"
  curl -K "${1:-$work/replay.curl}"
}

write_replay
quellora_once && curl_once  # warm-up: page cache, binaries
t0=$(now); for ((i = 0; i < runs; i++)); do quellora_once; done; t1=$(now)
for ((i = 0; i < runs; i++)); do curl_once; done; t2=$(now)
saved_q=$(find "$work/q" -name '*.MP3' | wc -l)
saved_c=$(find "$work/c" -name '*.MP3' | wc -l)

q=$(echo "$t1 - $t0" | bc -l)
c=$(echo "$t2 - $t1" | bc -l)
printf 'album of %d tracks x 1 MiB, %d runs each (curl replay saved %d per run)\n' \
  "$saved_q" "$runs" "$saved_c"
printf 'quellora-dl --jobs 1 --retries 0: %.3f s   curl replay: %.3f s   ratio: %.3fx (goal <= 1.05x)\n' \
  "$q" "$c" "$(echo "$q / $c" | bc -l)"

# --- 2. the same album with kept-alive audio: --jobs 1 (default retries) against curl over
# kept-alive HTTP/1.1 for every request -----------------------------------------------------
grep -v '^http1.0$' "$work/replay.curl" >"$work/kept.curl"
quellora_once --jobs 1 && curl_once "$work/kept.curl"  # warm-up
t0=$(now); for ((i = 0; i < runs; i++)); do quellora_once --jobs 1; done; t1=$(now)
for ((i = 0; i < runs; i++)); do curl_once "$work/kept.curl"; done; t2=$(now)
saved_q=$(find "$work/q" -name '*.MP3' | wc -l)
saved_c=$(find "$work/c" -name '*.MP3' | wc -l)
stop_service

q=$(echo "$t1 - $t0" | bc -l)
c=$(echo "$t2 - $t1" | bc -l)
printf 'kept-alive: quellora-dl --jobs 1 saved %d, curl saved %d per run\n' "$saved_q" "$saved_c"
printf 'quellora-dl --jobs 1: %.3f s   kept-alive curl replay: %.3f s   ratio: %.3fx (goal <= 1.1x)\n' \
  "$q" "$c" "$(echo "$q / $c" | bc -l)"

# --- 3. peak memory while saving 200 MiB tracks --------------------------------------------
start_service --audio-bytes $((200 * 1024 * 1024))
rm -rf "$work/big" && mkdir -p "$work/big"
# 西游记: the 5-track album; every track is 200 MiB here.
peak_kib=$(peak_rss_kib "$dl" --origin "$origin" --output-dir "$work/big" <<<$'西游记\n1\n1')
stop_service
size=$(find "$work/big" -name '*.MP3' -printf '%s\n' | head -n 1)
printf 'peak RSS saving 200 MiB tracks: %.1f MiB (goal < 32 MiB; track file %s bytes)\n' \
  "$(echo "$peak_kib / 1024" | bc -l)" "$size"
