# Stage timing shared by the build, test and fuzz scripts (sourced).
# `stage <name> <command...>` runs the command and prints one line with its
# wall time and the CPU time it and its children used. With KESTRAND_STAGE_LOG
# naming a file, the line is appended there too: .ci/run prints that file as
# its summary, so every CI log ends with the time of each stage.

# Sets the variable named $1 to the CPU seconds (user and system) of the
# children this shell has waited for. `times` must run in this shell itself,
# not in a command substitution, whose children are its own.
_stage_cpu() {
  local file
  file=$(mktemp)
  times >"$file"
  read -r "$1" < <(awk 'NR == 2 { t = 0; for (i = 1; i <= NF; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%.0f\n", t }' "$file")
  rm -f "$file"
}

stage() {
  local name=$1
  shift
  local start=$SECONDS cpu_before cpu_after status=0
  _stage_cpu cpu_before
  "$@" || status=$?
  _stage_cpu cpu_after
  local line
  printf -v line '%-28s %6d s wall %8d s CPU%s' "$name" $((SECONDS - start)) $((cpu_after - cpu_before)) \
    "$([ $status -eq 0 ] || echo "  (failed: $status)")"
  echo "== $line"
  [ -n "${KESTRAND_STAGE_LOG:-}" ] && echo "$line" >>"$KESTRAND_STAGE_LOG"
  return $status
}

# `stage_note <name> <text>` prints a line in the same shape as a stage's
# (and logs it likewise).
stage_note() {
  local line
  printf -v line '%-28s %s' "$1" "$2"
  echo "== $line"
  [ -n "${KESTRAND_STAGE_LOG:-}" ] && echo "$line" >>"$KESTRAND_STAGE_LOG"
  return 0
}

# `ccache_stage <name> <command...>` runs a build as a stage and, when ccache
# is there, notes how many of its compiles ccache found and how many it
# missed: the build's own calls are counted in a log of their own
# (CCACHE_STATSLOG), apart from any other build sharing the cache.
ccache_stage() {
  local name=$1
  shift
  if ! command -v ccache >/dev/null; then
    stage "$name" "$@"
    return
  fi
  local log status=0
  log=$(mktemp)
  CCACHE_STATSLOG=$log stage "$name" "$@" || status=$?
  stage_note "${name%build}ccache" "$(awk '
    $1 == "direct_cache_hit" { direct++ }
    $1 == "preprocessed_cache_hit" { preprocessed++ }
    $1 == "cache_miss" { miss++ }
    END {
      hits = direct + preprocessed
      if (hits == 0 && miss > 0) {
        printf "%6d hits %6d misses (none of these compiles was in the cache yet, as on a first build)\n", hits, miss
      } else {
        printf "%6d hits %6d misses (%.1f %% hits; %d direct, %d preprocessed)\n", hits, miss,
          hits + miss ? 100 * hits / (hits + miss) : 0, direct, preprocessed
      }
    }' "$log")"
  rm -f "$log"
  return $status
}
