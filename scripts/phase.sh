# Sourced by the scripts: `phase NAME COMMAND...` runs a step and prints how
# long it took; `phase_summary` prints every step's time at the end.
declare -a TAVO_PHASES=()

phase() {
  local name=$1
  shift
  local start=$SECONDS
  echo "==> ${name}"
  local status=0
  "$@" || status=$?
  local took=$((SECONDS - start))
  TAVO_PHASES+=("$(printf '%-28s %4ds%s' "$name" "$took" "$([[ $status -ne 0 ]] && echo '  FAILED')")")
  echo "<== ${name}: ${took}s$([[ $status -ne 0 ]] && echo " (failed, status $status)")"
  return $status
}

phase_summary() {
  echo "---- phase times ----"
  printf '%s\n' "${TAVO_PHASES[@]}"
}
