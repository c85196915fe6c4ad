#!/usr/bin/env bash
# Installs what is needed, builds, starts the local service and opens the app
# against it. Extra arguments go to the app (for example a pmshort:// link).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${POMELARO_BUILD_DIR:-$root/build}"
port="${POMELARO_SERVICE_PORT:-8443}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

# The service keeps its accounts, coins, orders... in its own data folder, or in
# POMELARO_SERVICE_DATA when set (a new folder starts afresh).
data_args=()
if [ -n "${POMELARO_SERVICE_DATA:-}" ]; then data_args=(--data "$POMELARO_SERVICE_DATA"); fi
"$build/service/pomelaro-service" --port "$port" --certs "$build/certs" "${data_args[@]}" &
service_pid=$!
trap 'kill $service_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then break; fi
  sleep 0.1
done

# Let the desktop hand pmshort:// links to this build.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
sed "s|^Exec=.*|Exec=env POMELARO_API_BASE=https://localhost:$port POMELARO_CA_FILE=$build/certs/ca.pem $build/app/shell/pomelaro %u|" \
  "$root/resources/pomelaro.desktop" > "$apps/pomelaro.desktop"
command -v xdg-mime >/dev/null && xdg-mime default pomelaro.desktop x-scheme-handler/pmshort || true

export POMELARO_API_BASE="https://localhost:$port"
export POMELARO_CA_FILE="$build/certs/ca.pem"
app="$build/app/shell/pomelaro"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the app on a virtual X display (Xvfb)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "$app" "$@"
else
  "$app" "$@"
fi
