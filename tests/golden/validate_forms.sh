#!/usr/bin/env bash
# The documents of the json and sarif tables, checked by other programs:
# the standard output of every case of forms_json parses as JSON (Python's
# json module), and that of every case of forms_sarif is a SARIF log that
# the SARIF multitool validates without a result of level error (the
# multitool ends with status 0 whatever it finds, so its own log is read).
#
#   validate_forms.sh BINARY
#
# TARNWICK_SARIF_MULTITOOL names the multitool's command (default: the
# pinned version from npm, through npx).
set -u
binary=$1
golden=$(cd "$(dirname "$0")" && pwd)
multitool=${TARNWICK_SARIF_MULTITOOL:-npx --yes @microsoft/sarif-multitool@5.7.0}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Runs every case of the group as run.sh does and keeps each standard output
# that is not empty (option errors and -q write none) as DIR/NAME.SUFFIX.
outputs() {  # form suffix
  mkdir -p "$tmp/$1"
  local file name
  for file in "$golden/forms_$1"/*.args; do
    name=$(basename "$file" .args)
    (cd "$golden/forms_$1" && eval "$binary $(cat "$file")" \
       >"$tmp/$1/$name.$2" 2>/dev/null </dev/null)
    [ -s "$tmp/$1/$name.$2" ] || rm "$tmp/$1/$name.$2"
  done
}
outputs json json
outputs sarif sarif

python3 - "$tmp/json" "$tmp/sarif" <<'PY' || exit 1
import json, pathlib, sys
failed = 0
count = 0
for folder in sys.argv[1:]:
    for path in sorted(pathlib.Path(folder).iterdir()):
        count += 1
        try:
            json.loads(path.read_bytes().decode("utf-8"))
        except ValueError as error:
            print(f"FAIL {path.name}: not JSON: {error}")
            failed += 1
print(f"{count} documents parsed, {failed} failed")
sys.exit(1 if failed or count == 0 else 0)
PY

shopt -s nullglob
logs=("$tmp"/sarif/*.sarif)
shopt -u nullglob
[ ${#logs[@]} -gt 0 ] || { echo "FAIL no sarif document"; exit 1; }
$multitool validate --output "$tmp/validation.json" "${logs[@]}" >"$tmp/multitool.out" 2>&1
status=$?
python3 - "$tmp/validation.json" "$status" "${#logs[@]}" <<'PY'
import json, sys
path, status, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
try:
    with open(path, encoding="utf-8") as f:
        log = json.load(f)
except (OSError, ValueError) as error:
    print(f"FAIL the multitool wrote no log (status {status}): {error}")
    sys.exit(1)
errors = [r for run in log.get("runs", []) for r in run.get("results", [])
          if r.get("level") == "error"]
for r in errors:
    where = r.get("locations", [{}])[0].get("physicalLocation", {})
    uri = where.get("artifactLocation", {}).get("uri", "?")
    print(f"FAIL {uri}: {r.get('ruleId')}: {r.get('message', {}).get('text')}")
print(f"{count} sarif logs validated, {len(errors)} errors")
sys.exit(1 if errors or status != 0 else 0)
PY
