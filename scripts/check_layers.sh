#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# Layers, bottom to top: core, files, lang, data, ui (with ui/platform below it
# and its backends ui/platform/qt and ui/platform/term above ui/platform), flow, app.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layer_of() {  # path -> layer name
  case $1 in
    ui/platform/qt/*) echo qt ;;
    ui/platform/term/*) echo term ;;
    ui/platform/*) echo platform ;;
    *) echo "${1%%/*}" ;;
  esac
}

allowed() {  # layer -> the layers it may include
  case $1 in
    core) echo core ;;
    files) echo core files ;;
    lang) echo core files lang ;;
    data) echo core files lang data ;;
    platform) echo core platform ;;
    qt) echo core platform qt ;;
    term) echo core platform term ;;
    ui) echo core files lang data platform ui ;;
    flow) echo core files lang data platform qt term ui flow ;;
    app) echo core files lang data platform qt term ui flow app ;;
  esac
}

failed=0
while IFS= read -r file; do
  own=$(layer_of "$file")
  permitted=" $(allowed "$own") "
  while IFS= read -r header; do
    [ -e "$header" ] || continue  # a system or test header
    target=$(layer_of "$header")
    if [[ $permitted != *" $target "* ]]; then
      echo "$file ($own) includes $header ($target): upward include"
      failed=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find core files lang data ui flow app -name '*.cpp' -o -name '*.h' | sort)
exit $failed
