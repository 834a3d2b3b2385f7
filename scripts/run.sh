#!/usr/bin/env bash
# Sets up, builds and starts the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build >/dev/null
exec "$root/build/bin/tarvo" "$@"
