#!/usr/bin/env bash
# Commands piped into `trackerctl run -`, one at a time, as another program would send them:
# connect, home, three points measured where the operator carries the reflector, a capture. No
# sleeps: each command starts when the one before has finished.
set -euo pipefail
trackerctl=$1
prm=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

{
  echo "connect --prm $prm"
  echo "home"
  for point in "-300 1200 0" "800 2500 300" "400 1800 -200"; do
    echo "carry nest $point"
    echo "measure nest --count 50"
  done
  echo "capture immediate 100"
  echo "retrieve --out $out/capture.csv"
} | "$trackerctl" --json --scale 10 run - > "$out/events.jsonl"

# Every line is one JSON object; three readings within 0.05 mm of the truth; the capture is written.
python3 - "$out" <<'PY'
import csv, json, sys
folder = sys.argv[1]
events = [json.loads(line) for line in open(folder + "/events.jsonl")]
names = [e["event"] for e in events]
assert names.count("measured") == 3, names
for e in events:
    if e["event"] == "measured":
        assert e["error_mm"] < 0.05, e
assert [e["records"] for e in events if e["event"] == "retrieved"] == [100], names
assert len(list(csv.DictReader(open(folder + "/capture.csv")))) == 100
assert names[-1] == "closed", names
print("pipe session: %d events" % len(events))
PY
