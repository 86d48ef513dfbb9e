#!/usr/bin/env bash
# Packages the extension into a .vsix (default: tarnwick-1.0.0.vsix here),
# with the exact dependencies of package-lock.json and a pinned packager.
#
#   editors/vscode/package.sh [OUTPUT.vsix]
set -euo pipefail
cd "$(dirname "$0")"
vsce=@vscode/vsce@3.9.2
npm ci --no-audit --no-fund
npx --yes "$vsce" package ${1:+--out "$1"}
