#!/usr/bin/env bash
# The shared audio rate cap (--limit-rate) against the bundled demo service: four tracks of
# 512 KiB (2 MiB in all) downloaded with --jobs 4 under --limit-rate 200K. At 204800 bytes/s the
# 2 MiB take at least 10.24 s; the figures are the wall time of the run and its total audio rate
# against the cap (goal: at least 10 s, and the rate within 10% of the cap). A run without the
# cap is timed too, to show what the cap holds back.
#
# Usage: bench/limit_rate.sh [build-dir] [rate]   (default build/release and 200K; built when
# missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rate=${2:-200K}
die() { echo "limit_rate.sh: $*" >&2; exit 1; }
# shellcheck source=bench/demo_service.sh
source bench/demo_service.sh
bench_programs build
now() { date +%s.%N; }

track_bytes=524288
tracks=4
start_service --audio-bytes "$track_bytes"

# One run of the first four tracks of the 100-track album; prints its wall time in seconds.
timed_run() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start=$(now)
  LANG=C.UTF-8 "$dl" --origin "$origin" --output-dir "$work/out" --jobs 4 --retries 0 \
    --album 百回 --index 1 --all --tracks 1-$tracks "$@" </dev/null >/dev/null
  end=$(now)
  local saved
  saved=$(find "$work/out" -name '*.MP3' -size "${track_bytes}c" | wc -l)
  [[ $saved -eq $tracks ]] || die "only $saved of $tracks tracks were saved"
  echo "$end - $start" | bc -l
}

cap=$(case $rate in
  *[kK]) echo $(( ${rate%?} * 1024 )) ;;
  *[mM]) echo $(( ${rate%?} * 1048576 )) ;;
  *[gG]) echo $(( ${rate%?} * 1073741824 )) ;;
  *) echo "$rate" ;;
esac)
total=$(( track_bytes * tracks ))
free=$(timed_run)
capped=$(timed_run --limit-rate "$rate")
achieved=$(echo "$total / $capped" | bc -l)
printf '%s, %d tracks of %d bytes, --jobs 4\n' "$version" "$tracks" "$track_bytes"
printf '  without a cap:        %6.2f s\n' "$free"
printf '  --limit-rate %-8s %6.2f s (at least %.2f s expected)\n' "$rate" "$capped" \
  "$(echo "$total / $cap" | bc -l)"
printf '  audio rate:           %9.0f bytes/s = %.1f%% of the cap %d\n' "$achieved" \
  "$(echo "100 * $achieved / $cap" | bc -l)" "$cap"
