#!/usr/bin/env bash
# Fails, naming the files, when a C++ source is not laid out as .clang-format says.
set -euo pipefail
clang_format=${1:-clang-format}
mapfile -t files < <(find core platform service dialgate applet update resources device tools tests bench fuzz \
  setup loader package \( -name '*.cpp' -o -name '*.h' \) -type f 2>/dev/null | sort)
bad=$("$clang_format" --dry-run "${files[@]}" 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' |
  cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
  echo "not clang-formatted (run clang-format -i on them):"
  echo "$bad"
  exit 1
fi
echo "${#files[@]} files clang-formatted"
