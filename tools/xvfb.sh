# Sourced by ./run and ./test: gives the caller an X display, starting Xvfb when none is set.
suite_ensure_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  command -v Xvfb >/dev/null || { echo "no DISPLAY and no Xvfb" >&2; return 1; }
  local n=99
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":${n}" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  SUITE_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${n}" ] && break
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X${n}" ]; then echo "Xvfb did not start" >&2; return 1; fi
  export DISPLAY=":${n}"
  trap 'kill "$SUITE_XVFB_PID" 2>/dev/null || true' EXIT
  echo "no display: started Xvfb on $DISPLAY" >&2
}
