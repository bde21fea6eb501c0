#!/bin/bash
# The phone-box engine on a machine without hardware: builds the native libraries and
# runs the demonstration on the simulated phone boxes (a scripted call on two
# lines, shown as the application sees it by polling).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j 2 --target kivo-demo phonic_ubox >/dev/null
exec build/linux-release/bin/kivo-demo "$@"
