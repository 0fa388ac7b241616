#!/usr/bin/env bash
# Formatting and lint checks, each with its time:
#   1. clang-format and Prettier on the files changed since the commit named in
#      .ci/format-base (older files keep the layout they were written with
#      until a change touches them);
#   2. ESLint on the whole page;
#   3. clang-tidy on the changed C++ files, against the compile commands of
#      BUILD_DIR (default build-asan, configured beforehand), within a time
#      budget: TAVO_TIDY_SECONDS (default 600); files not started by then are
#      named and left unchecked.
# A change's files are those changed between the base and the working tree,
# plus new files not yet added. Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."

# One translation unit under clang-tidy, unless the budget is spent (run by
# xargs below, with TIDY_* in the environment).
if [[ ${1:-} == --tidy-one ]]; then
  if (($(date +%s) >= TIDY_DEADLINE)); then
    echo "clang-tidy: time budget spent, not checked: $2"
    exit 0
  fi
  filter=()
  [[ -n $TIDY_HEADERS ]] && filter=(--header-filter="$TIDY_HEADERS")
  timeout 300 "$TIDY_BIN" -p "$TIDY_BUILD" --quiet --warnings-as-errors='*' "${filter[@]}" "$2" 2>&1 |
    grep -v ' warnings\? generated\.$'
  exit "${PIPESTATUS[0]}"
fi

source scripts/phase.sh

build=$(realpath -m "${1:-build-asan}")
tidy_seconds=${TAVO_TIDY_SECONDS:-600}
jobs=${TAVO_JOBS:-$(nproc)}
CLANG_FORMAT=clang-format-19
CLANG_TIDY=clang-tidy-19

base=$(tr -d '[:space:]' < .ci/format-base)
if ! git cat-file -e "${base}^{commit}" 2>/dev/null; then
  # A shallow clone may lack the base: the last commit's files are checked instead.
  echo "check-style: base ${base} is not in this clone's history; checking the last commit's files"
  base=$(git rev-parse --verify -q HEAD~1 || git hash-object -t tree /dev/null)
fi
mapfile -t changed < <({
  git diff --name-only --diff-filter=d "$base" --
  git ls-files --others --exclude-standard
} | sort -u)

cxx=()
page=()
for file in "${changed[@]}"; do
  [[ -f $file ]] || continue
  case $file in
    libs/*.cpp | libs/*.hpp | libs/*.h | app/*.cpp | app/*.hpp | app/*.h | tools/*.cpp | tools/*.hpp | tools/*.h) cxx+=("$file") ;;
    app/frontend/*.ts | app/frontend/*.tsx | app/frontend/*.js | app/frontend/*.mjs | app/frontend/*.css | \
      app/frontend/*.html | app/frontend/*.json) page+=("${file#app/frontend/}") ;;
  esac
done
echo "check-style: since ${base:0:12}, ${#cxx[@]} C++ and ${#page[@]} page files changed"

check_cxx_format() {
  ((${#cxx[@]} == 0)) || "$CLANG_FORMAT" --dry-run -Werror "${cxx[@]}"
}

check_page_format() {
  ((${#page[@]} == 0)) || (cd app/frontend && npx --no-install prettier --check --no-error-on-unmatched-pattern "${page[@]}")
}

lint_page() {
  (cd app/frontend && npx --no-install eslint --max-warnings 0 .)
}

lint_cxx() {
  ((${#cxx[@]} == 0)) && return 0
  if [[ ! -f $build/compile_commands.json ]]; then
    echo "check-style: $build/compile_commands.json is missing (configure the build first)"
    return 1
  fi
  # The translation units to run: changed sources, and for a changed header the
  # source of the same name, whose run reports the header's findings too.
  local known units=() headers=() file stem
  known=$(python3 -c 'import json, sys; print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1]))})))' \
    "$build/compile_commands.json")
  for file in "${cxx[@]}"; do
    if [[ $file == *.cpp ]]; then
      grep -qxF "$PWD/$file" <<<"$known" && units+=("$file")
    else
      headers+=("$(sed 's/[].[^$*+?(){}|\\]/\\&/g' <<<"$file")")
      stem=$(basename "${file%.*}")
      while IFS= read -r unit; do units+=("${unit#"$PWD"/}"); done < <(grep -E "/${stem}\.cpp$" <<<"$known" | grep -F "$PWD/$(cut -d/ -f1-2 <<<"$file")/")
    fi
  done
  mapfile -t units < <(printf '%s\n' "${units[@]}" | grep -v '^$' | sort -u)
  echo "clang-tidy: ${#units[@]} translation units, ${jobs} at a time, budget ${tidy_seconds}s"
  ((${#units[@]} == 0)) && return 0
  local filter=""
  ((${#headers[@]} > 0)) && filter="($(IFS='|'; echo "${headers[*]}"))\$"
  printf '%s\n' "${units[@]}" |
    TIDY_DEADLINE=$(($(date +%s) + tidy_seconds)) TIDY_BIN=$CLANG_TIDY TIDY_BUILD=$build TIDY_HEADERS=$filter \
      xargs -P "$jobs" -n 1 bash scripts/check-style.sh --tidy-one
}

status=0
phase "format C++ (clang-format)" check_cxx_format || status=1
phase "format page (Prettier)" check_page_format || status=1
phase "lint page (ESLint)" lint_page || status=1
phase "lint C++ (clang-tidy)" lint_cxx || status=1
phase_summary
exit $status
