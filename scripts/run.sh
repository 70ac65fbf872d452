#!/usr/bin/env bash
# The main job: build the suite, then run the command-line programmer on the simulated chip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/bin/pravix-cli --self-check
