#!/usr/bin/env bash
# Runs the main job as far as it is built, on scratch files.
set -euo pipefail
bin=$1
work=$(mktemp -d /tmp/hostsync-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '127.0.0.1\tlocalhost\n' >hosts
echo "== hostsync $* (exit code follows)"
set +e
"$bin/hostsync" "/FILE:'$work/hosts'"
echo "exit code: $?"
