#!/usr/bin/env bash
# Formatting and lint checks, each with its time:
#   1. clang-format and Prettier on the whole tree;
#   2. ESLint on the whole page;
#   3. clang-tidy on the C++ files changed since the commit named in
#      .ci/lint-base, against the compile commands of BUILD_DIR (default
#      build-asan, configured beforehand), within a time budget:
#      TAVO_TIDY_SECONDS (default 1200). A file not started by then is named
#      and fails the run: raise the budget rather than leave a file unchecked.
# The changed files are those the commits since the base touched, except the
# commits listed in .git-blame-ignore-revs (formatting only), plus the working
# tree's changes and new files not yet added. Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."

# One translation unit under clang-tidy, unless the budget is spent (run by
# xargs below, with TIDY_* in the environment).
if [[ ${1:-} == --tidy-one ]]; then
  if (($(date +%s) >= TIDY_DEADLINE)); then
    echo "clang-tidy: time budget spent, not checked: $2 (raise TAVO_TIDY_SECONDS)"
    exit 1
  fi
  filter=()
  [[ -n $TIDY_HEADERS ]] && filter=(--header-filter="$TIDY_HEADERS")
  timeout 300 "$TIDY_BIN" -p "$TIDY_BUILD" --quiet --warnings-as-errors='*' "${filter[@]}" "$2" 2>&1 |
    grep -v ' warnings\? generated\.$'
  exit "${PIPESTATUS[0]}"
fi

source scripts/phase.sh

build=$(realpath -m "${1:-build-asan}")
tidy_seconds=${TAVO_TIDY_SECONDS:-1200}
jobs=${TAVO_JOBS:-$(nproc)}
CLANG_FORMAT=clang-format-19
CLANG_TIDY=clang-tidy-19

is_cxx() { [[ $1 =~ ^(libs|app|tools)/.*\.(cpp|hpp|h)$ ]]; }

mapfile -t all_cxx < <(git ls-files --cached --others --exclude-standard -- libs app tools |
  while IFS= read -r file; do is_cxx "$file" && [[ -f $file ]] && echo "$file"; done)

base=$(tr -d '[:space:]' < .ci/lint-base)
if ! git cat-file -e "${base}^{commit}" 2>/dev/null; then
  # A shallow clone may lack the base: the last commit's files are checked instead.
  echo "check-style: base ${base} is not in this clone's history; checking the last commit's files"
  base=$(git rev-parse --verify -q HEAD~1 || git hash-object -t tree /dev/null)
fi
# Files that differ from the base and that a commit other than a
# formatting-only one touched, then the working tree's changes.
ignored=$(grep -Eo '^[0-9a-f]{40}' .git-blame-ignore-revs 2>/dev/null || true)
mapfile -t changed < <({
  git log --format='commit %H' --name-only --diff-filter=d "$base..HEAD" -- |
    awk -v ignored="$ignored" 'BEGIN { n = split(ignored, list, "\n"); for (i = 1; i <= n; i++) skip[list[i]] = 1 }
      /^commit / { keep = !($2 in skip); next }
      NF && keep { print }' | sort -u |
    comm -12 - <(git diff --name-only --diff-filter=d "$base" HEAD -- | sort -u)
  git diff --name-only --diff-filter=d HEAD --
  git ls-files --others --exclude-standard
} | sort -u)

cxx=()
for file in "${changed[@]}"; do
  [[ -f $file ]] && is_cxx "$file" && cxx+=("$file")
done
echo "check-style: ${#all_cxx[@]} C++ files formatted; ${#cxx[@]} changed since ${base:0:12} for clang-tidy"

check_cxx_format() {
  printf '%s\0' "${all_cxx[@]}" | xargs -0 -n 64 -P "$jobs" "$CLANG_FORMAT" --dry-run -Werror
}

check_page_format() {
  (cd app/frontend && npx --no-install prettier --check --log-level warn .)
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
