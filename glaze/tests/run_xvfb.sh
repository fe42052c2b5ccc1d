#!/usr/bin/env bash
# run_xvfb.sh DEPTH PROGRAM [ARGS...]: runs PROGRAM against an X server of its own at DEPTH.
set -euo pipefail
depth=$1
shift
n=$((200 + RANDOM % 500))
while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
Xvfb ":${n}" -screen 0 640x480x"${depth}" -nolisten tcp >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${n}" ] && break; sleep 0.1; done
DISPLAY=":${n}" "$@"
