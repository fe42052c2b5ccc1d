# Sourced by ./run and ./test: gives the caller an X display, starting Xvfb when none is set.
# suite_ensure_display [--terminate]: --terminate makes the server end by itself once its
# last client has gone, so a program's server cannot outlive it even if the script is killed.
suite_ensure_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  command -v Xvfb >/dev/null || { echo "no DISPLAY and no Xvfb" >&2; return 1; }
  # Without --terminate the server never resets: a reset when the last client goes
  # refuses the connections made meanwhile, and tests connect and leave all the time.
  local extra=(-noreset)
  [ "${1:-}" = --terminate ] && extra=(-terminate)
  local n=99
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":${n}" -screen 0 1920x1080x24 -nolisten tcp "${extra[@]}" >/dev/null 2>&1 &
  SUITE_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${n}" ] && break
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X${n}" ]; then echo "Xvfb did not start" >&2; return 1; fi
  export DISPLAY=":${n}"
  trap suite_stop_display EXIT
  echo "no display: started Xvfb on $DISPLAY" >&2
}

# Stops the Xvfb that suite_ensure_display started and reaps it.
suite_stop_display() {
  [ -n "${SUITE_XVFB_PID:-}" ] || return 0
  kill "$SUITE_XVFB_PID" 2>/dev/null || true
  wait "$SUITE_XVFB_PID" 2>/dev/null || true
  SUITE_XVFB_PID=
}
