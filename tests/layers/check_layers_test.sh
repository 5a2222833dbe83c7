#!/usr/bin/env bash
# script/check-layers passes on the sources as they are and fails, naming the file, on each kind
# of breach planted in a copy of them: an upward include, another module's internal header, a
# library header in a public header, and a bare include of a header that is not beside the file.
#   check_layers_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-layers test: $*" >&2
  exit 1
}

"$source_dir/script/check-layers" "$source_dir" || fail "the sources as they are do not pass"

# Each case: a file to append an include line to, the line, and what the message must name.
cases=(
  "src/runtime/codepage.cpp|#include \"engine/download_run.h\"|runtime may not depend on engine"
  "src/http/web_fetch.cpp|#include \"app/dialogue.h\"|http may not depend on app"
  "src/archive/download_archive.cpp|#include \"http/web_fetch.h\"|archive may not depend on http"
  "src/engine/download_run.cpp|#include \"present/transcript.h\"|engine may not depend on present"
  "src/app/dialogue.cpp|#include \"engine/safe_name.h\"|an internal header of engine"
  "src/present/transcript.cpp|#include \"run_board.h\"|not beside it in present"
  "src/engine/include/engine/download_run.h|#include <sqlite3.h>|"
  "src/archive/include/archive/download_archive.h|#include <sqlite3.h>|must not see"
  "src/engine/include/engine/track_fetch.h|#include <taglib/mpegfile.h>|must not see"
  "src/engine/include/engine/download_run.h|#include \"audio_turns.h\"|by its bare name"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$source_dir/src" "$work/tree/src"
  echo "$line" >>"$work/tree/$file"
  if out=$("$source_dir/script/check-layers" "$work/tree" 2>&1); then
    # A library header in the public header of a module that may use it is no breach.
    [ -z "$expected" ] && continue
    fail "a planted '$line' in $file passed"
  fi
  [ -n "$expected" ] || fail "'$line' in $file failed: $out"
  grep -qF "check-layers: $file:" <<<"$out" || fail "the message does not name $file: $out"
  grep -qF "$expected" <<<"$out" || fail "the message does not say '$expected': $out"
done
echo "check-layers test: all cases behaved"
