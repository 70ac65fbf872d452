#!/usr/bin/env bash
# The main job: build the suite, then program the example firmware (an LED blinker)
# into the simulated ATmega8 with the command-line programmer: detect, erase, write
# and verify in one job, then read the chip back into a file in a second run. The
# simulated chip keeps its memory between the runs in a state file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

cli=build/bin/pravix-cli
firmware=resources/firmware/blink.hex
demo=build/demo
state=$demo/atmega8.state
readback=$demo/readback.hex
mkdir -p "$demo"
rm -f "$state" "$readback"
# -s 100: the fastest line timing; the simulated chip still takes its real
# programming times, so the cycle runs in about a second.
bench=(-p ATmega8 -P sim:ATmega8 --sim-state "$state" -s 100)

echo "== Programming $firmware into the simulated ATmega8"
"$cli" "${bench[@]}" detect erase write-flash "$firmware" verify-flash "$firmware"

echo
echo "== Reading the chip back into $readback"
"$cli" "${bench[@]}" read-flash "$readback"
echo
echo "The first records of $readback:"
head -n 4 "$readback"
