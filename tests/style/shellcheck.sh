#!/usr/bin/env bash
# Every shell file of the tree, sourced ones included, passes shellcheck with
# no remark at any level. The files are found, not listed: what git tracks
# or would track (outside git, everything but the build folders) whose first
# line is a shell's #! line or a "# shellcheck shell=" directive, so a new
# script is checked from its first commit.
# Usage: tests/style/shellcheck.sh [SOURCE_DIR]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"

# Prints the tree's files, each ended by a NUL.
tree_files() {
  if git rev-parse --show-toplevel >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -path './build*' -o -path './obj-*' -o -path './.git' \) -prune -o -type f -print0
  fi
}

shell_line='^#!.*[/[:space:]](ba|da|k)?sh([[:space:]]|$)'
directive='^#[[:space:]]*shellcheck[[:space:]]+shell='
files=()
while IFS= read -r -d '' f; do
  [[ -f $f ]] || continue
  first=$(head -c 200 -- "$f" | head -n 1 | tr -d '\0')
  if [[ $first =~ $shell_line || $first =~ $directive ]]; then
    files+=("${f#./}")
  fi
done < <(tree_files)
if [[ ${#files[@]} -eq 0 ]]; then
  echo "FAIL: no shell file found under $root" >&2
  exit 1
fi
echo "shellcheck $(shellcheck --version | sed -n 's/^version: //p') on ${#files[@]} files:"
printf '  %s\n' "${files[@]}"
# -x follows the files a script sources, named by its source= directives
# relative to the top of the tree.
shellcheck --external-sources --severity=style "${files[@]}"
echo "no remarks"
