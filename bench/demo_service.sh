# Shared by the benchmark scripts (sourced, not run): private copies of the programs, the demo
# service's start and stop, and the timing and verdict helpers of the figures. The sourcing
# script sets `build` (its build folder) and defines `die MESSAGE`; after bench_programs it has
# `work` (a temporary folder, removed on exit), `dl` and `service` (the copies) and `version`.

service_pid=""

# Stops the service: SIGTERM, then SIGKILL if it is still there after 5 s (a SIGTERM that comes
# before the service has set up its signal handling can be lost; waiting for it would hang).
stop_service() {
  [[ -n $service_pid ]] || return 0
  kill "$service_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}

bench_cleanup() {
  stop_service
  [[ -z ${work:-} ]] || rm -rf "$work"
}

# Waits a while for binaries that are being relinked (someone may rebuild $build meanwhile), then
# works on private copies so that a rebuild in the middle cannot swap the program between two
# runs. With "build" as its argument it builds the two programs when they stay missing.
bench_programs() {
  for _ in $(seq 60); do
    [[ -x $build/bin/quellora-dl && -x $build/bin/quellora-demo-service ]] && break
    sleep 2
  done
  if [[ ${1:-} == build && ! -x $build/bin/quellora-dl ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target quellora-dl quellora-demo-service >/dev/null
  fi
  [[ -x $build/bin/quellora-dl && -x $build/bin/quellora-demo-service ]] ||
    die "$build/bin/quellora-dl or quellora-demo-service is missing (build $build first)"
  work=$(mktemp -d)
  # Bash runs this on exit, on an error and on SIGINT or SIGTERM alike; no trap of its own for
  # those signals, as the copy of it in a forked child that is about to start the service would
  # swallow a SIGTERM meant for the service.
  trap bench_cleanup EXIT
  mkdir "$work/bin"
  cp "$build/bin/quellora-dl" "$build/bin/quellora-demo-service" "$work/bin/"
  dl=$work/bin/quellora-dl
  service=$work/bin/quellora-demo-service
  version=$("$dl" --version) || die "$build/bin/quellora-dl does not run (half-linked?)"
}

# Starts the demo service with the given options; sets origin and service_pid. With --log the
# service writes one line per answered request ("GET /target HTTP/1.x") after the origin line.
start_service() {
  # The output of the service started before begins with its own origin: remove it first, or the
  # loop below may read that origin before the new service has truncated the file.
  rm -f "$work/service.out"
  "$service" --port 0 "$@" >"$work/service.out" &
  service_pid=$!
  for _ in $(seq 100); do
    origin=$(head -n 1 "$work/service.out" 2>/dev/null || true)
    [[ -n $origin ]] && return 0
    sleep 0.05
  done
  die "demo service did not start"
}

log_lines() { wc -l <"$work/service.out"; }
# The request lines logged after line $1. The service logs an answer just after sending it, so a
# client can be done a moment before its last line is written.
log_since() { sleep 0.2; tail -n +"$(($1 + 1))" "$work/service.out"; }
# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Figures (the sourcing script defines `die`).
# Wall seconds of the command (stdout discarded, stderr kept); stops the script when it fails.
seconds() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null || die "failed: $*"
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }
# PASS when "$1 $2 $3" holds (operator <= < >=), MISS otherwise.
verdict() {
  awk -v x="$1" -v op="$2" -v goal="$3" 'BEGIN {
    ok = (op == "<=") ? x <= goal : (op == "<") ? x < goal : x >= goal
    print ok ? "PASS" : "MISS" }'
}
# Fails unless directory $1 holds exactly $2 files.
expect_files() {
  local n
  n=$(find "$1" -type f | wc -l)
  ((n == $2)) || die "expected $2 files in $1, found $n"
}
