#!/usr/bin/env bash
# The hooks of .pre-commit-hooks.yaml through pre-commit itself (Debian's
# pre-commit): a temporary repository of the hooks and one of a project
# using them, with a valid and an invalid file of each dialect. Each hook
# passes on the valid file and fails on the invalid one with the gcc form's
# message. The hooks' entry is the tarnwick of the PATH: the build's first.
#
#   pre_commit.sh BUILD_DIR     (VERBOSE=1: pre-commit's output too)
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd) || exit 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PATH="$build:$PATH"
export PRE_COMMIT_HOME="$tmp/cache"  # not the user's cache
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
git_() { git -c user.name=tarnwick -c user.email=tarnwick@localhost \
             -c init.defaultBranch=main "$@"; }
failed=0

# The hooks, as a repository of their own at a revision.
mkdir "$tmp/hooks"
cp "$source_dir/.pre-commit-hooks.yaml" "$tmp/hooks/"
git_ -C "$tmp/hooks" init -q && git_ -C "$tmp/hooks" add . &&
  git_ -C "$tmp/hooks" commit -q -m hooks || exit 2
revision=$(git -C "$tmp/hooks" rev-parse HEAD)

mkdir "$tmp/project"
cd "$tmp/project" || exit 2
cat >.pre-commit-config.yaml <<YAML
repos:
  - repo: $tmp/hooks
    rev: $revision
    hooks:
      - id: tarnwick
      - id: tarnwick-flat
YAML
printf 'model M\n  Real x;\nend M;\n' >valid.mo
printf 'model M\n  Real x\nend M;\n' >invalid.mo
printf 'model M\n  Real x;\nend M;\n' >valid.mof
printf 'model M\n  Real x\nend M;\n' >invalid.mof
git_ init -q && git_ add . || exit 2

# check NAME FILE EXPECTED-STATUS EXPECTED-TEXT: pre-commit run on FILE.
check() {
  local name=$1 file=$2 status=$3 text=$4
  pre-commit run --files "$file" >"$tmp/out" 2>&1
  local got=$?
  [ -n "${VERBOSE:-}" ] && cat "$tmp/out"
  if [ "$got" != "$status" ] || ! grep -qF -- "$text" "$tmp/out"; then
    echo "FAIL $name: status $got"
    sed 's/^/    /' "$tmp/out"
    failed=$((failed + 1))
  else
    echo "ok   $name"
  fi
}
check "tarnwick passes a valid file" valid.mo 0 "Passed"
check "tarnwick fails an invalid file" invalid.mo 1 \
  'invalid.mo:3:1: error: expected `;` but received `end`'
check "tarnwick-flat passes a valid file" valid.mof 0 "Passed"
check "tarnwick-flat fails an invalid file" invalid.mof 1 \
  'invalid.mof:3:1: error: expected `;` but received `end`'
[ "$failed" -eq 0 ]
