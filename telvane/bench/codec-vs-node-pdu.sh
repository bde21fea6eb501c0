#!/bin/bash
# Encode and decode throughput of Telvane's long-message codec against the npm
# package node-pdu, on the same messages (codec-messages.txt), the same count,
# side by side in one run. Before timing, each side reads the other's PDUs
# back (node-pdu reads our SMS-SUBMITs, we read node-pdu's SMS-DELIVERs) and
# the texts are compared.
#   [ROUNDS=3] telvane/bench/codec-vs-node-pdu.sh [BUILD_DIR] [ITERATIONS]
# BUILD_DIR: a configured native build (default build/linux-release);
# node-pdu is installed with npm into BUILD_DIR/node-pdu. Needs node and npm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/linux-release}" && pwd)
iterations=${2:-5000}
version=2.1.1
work=$build/codec-bench
mkdir -p "$work"

if [ ! -f "$build/node-pdu/node_modules/node-pdu/package.json" ] ||
   ! grep -q "\"version\": \"$version\"" "$build/node-pdu/node_modules/node-pdu/package.json"; then
  npm install --silent --no-audit --no-fund --prefix "$build/node-pdu" "node-pdu@$version" >/dev/null
fi
cmake --build "$build" --target telvane_codec_bench -j 2 >/dev/null

node "$here/codec_node_pdu.cjs" "$build/node-pdu/node_modules" gen "$here/codec-messages.txt" "$work/delivers.txt"
# Each side runs ROUNDS times, alternately; the best rate of each side counts.
# The host's other load slows both sides, by different amounts and for
# minutes at a time, so single runs of the two may catch different states.
rounds=${ROUNDS:-3}
: >"$work/rounds.txt"
for round in $(seq "$rounds"); do
  "$build/bin/telvane_codec_bench" "$here/codec-messages.txt" "$work/delivers.txt" "$iterations" \
    "$work/submits.txt" >"$work/telvane.txt" || { cat "$work/telvane.txt"; exit 1; }
  node "$here/codec_node_pdu.cjs" "$build/node-pdu/node_modules" bench "$here/codec-messages.txt" \
    "$work/delivers.txt" "$work/submits.txt" "$iterations" >"$work/node-pdu.txt" || { cat "$work/node-pdu.txt"; exit 1; }
  for what in encode decode; do
    echo "$round $what $(awk -v k=$what '$1 == k { print $2 }' "$work/telvane.txt") $(awk -v k=$what '$1 == k { print $2 }' "$work/node-pdu.txt")" >>"$work/rounds.txt"
  done
done

grep '^check' "$work/telvane.txt" | sed 's/^check /telvane  /'
grep '^check' "$work/node-pdu.txt" | sed 's/^check /node-pdu /'
messages=$(grep -c $'\t' "$here/codec-messages.txt" || true)
echo
echo "$messages messages x $iterations iterations each side, node-pdu $version, $(node --version)"
echo "each round: telvane msg/s, node-pdu msg/s, ratio"
awk '{ printf "round %s %-7s %10s %8s %7.1fx\n", $1, $2, $3, $4, $3 / $4 }' "$work/rounds.txt"
echo "best of $rounds rounds each side:"
printf '%-8s %16s %16s %8s\n' "" "telvane msg/s" "node-pdu msg/s" "ratio"
for what in encode decode; do
  ours=$(awk -v k=$what '$2 == k && $3 > m { m = $3 } END { print m }' "$work/rounds.txt")
  theirs=$(awk -v k=$what '$2 == k && $4 > m { m = $4 } END { print m }' "$work/rounds.txt")
  printf '%-8s %16s %16s %7.1fx\n' "$what" "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
done
