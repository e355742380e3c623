# shellcheck shell=bash
# The work behind ./run's commands, for ./run and the CI scripts to source. Sourcing it defines
# functions and nothing else: it sets no shell option, no variable, and starts nothing. A function
# that meets a fault says so in one line on standard error and exits with run's status for it: 1
# for something missing, 125 for a build that failed, waited too long or was refused. The callers
# run under set -euo pipefail, which stops them at any other failing command. CMake and CTest say
# what else is missing, and run the suite: these functions only start them. What ./run PROGRAM
# and ./run test use keeps to bash 3.2 and POSIX tools, so that it runs on macOS and FreeBSD as it
# does here.

# The tree's root, whatever CDPATH holds.
tree() { (CDPATH='' cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P); }

# The table of targets, cmake/targets.txt, without its comments: a row per target.
targets() { grep -v '^#' "$(tree)/cmake/targets.txt"; }
target_names() { targets | awk '{ print $1 }'; }
target_list() { target_names | tr '\n' ' ' | sed 's/ $//'; }
packed_targets() { targets | awk '$2 == "yes" { print $1 }'; }

# TARGET's Debian packages, a line each; false when there is no such target.
target_packages() {
  targets | awk -v t="$1" '$1 == t { found = 1; n = split($4, p, ","); for (i = 1; i <= n; i++) print p[i] }
    END { exit !found }'
}

# The cores that this process may use: nproc counts those that taskset allows; macOS and FreeBSD
# have only getconf.
cores() { nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1; }

# missing "WHO NEED(S)" WHAT: the one line that names what to install, and status 1.
missing() {
  echo "run: $1 what is missing here: $2" >&2
  exit 1
}

# The folder of PRESET's tree: build/PRESET, or for a target the default tree's legs/TARGET, where
# that tree's leg of the target builds it too.
tree_of() {
  if target_names | grep -x -- "$1" >/dev/null; then
    echo "$(tree)/build/default/legs/$1"
  else
    echo "$(tree)/build/$1"
  fi
}

# Whether the tree in DIR has never been built, or a file of the source is newer than its last
# build's log.
needs_build() {
  local root
  root=$(tree)
  [ -f "$1/run.log" ] || return 0
  [ -n "$(find "$root" \( -path "$root/build" -o -path "$root/.git" \) -prune -o -type f \
    -newer "$1/run.log" -print | head -n 1)" ]
}

# Configures and builds PRESET's tree (only TARGET... when given), waiting up to 10 minutes for
# another run that builds it (scripts/build.cmake). Build output goes to the tree's run.log,
# never to stdout: the program's bytes are all that stdout gets. At a terminal, a build that is
# needed is told first, since a first one takes a while. What a configure finds missing is told
# in one line with status 1.
build() {
  local preset=$1 root dir outcome
  shift
  root=$(tree)
  dir=$(tree_of "$preset")
  command -v cmake >/dev/null || missing "the $preset build needs" "cmake (Debian: apt-get install cmake)"
  if [ -t 2 ] && needs_build "$dir"; then
    echo "run: building $dir first (its log: $dir/run.log)" >&2
  fi
  outcome=$(cmake "-DSOURCE=$root" "-DPRESET=$preset" "-DTREE=$dir" "-DTARGETS=$*" -DWAIT=600 \
    "-DJOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-$(cores)}" -P "$root/scripts/build.cmake" </dev/null) ||
    outcome=""
  case $outcome in
    built) ;;
    failed)
      [ ! -f "$dir/missing" ] || missing "the $preset build needs" "$(cat "$dir/missing")"
      # CMake looks for make and the compiler, by every means it has, before the project can say
      # what is missing: CMake's own words tell.
      ! grep 'CMAKE_MAKE_PROGRAM is not set' "$dir/run.log" >/dev/null ||
        missing "the $preset build needs" "make (Debian: apt-get install make)"
      ! grep -e 'No CMAKE_CXX_COMPILER could be found' \
        -e 'Could not find compiler set in environment variable CXX' "$dir/run.log" >/dev/null ||
        missing "the $preset build needs" "a C++17 compiler (Debian: apt-get install g++)"
      cat "$dir/run.log" >&2
      echo "run: the $preset build failed (log: $dir/run.log)" >&2
      exit 125
      ;;
    "") exit 125 ;; # cmake has said why
    *)
      echo "run: $outcome" >&2
      exit 125
      ;;
  esac
}

# The default tree's cases labelled LABEL: the host's own, or a target's leg, whose fixture
# builds the target's tree first. CTest schedules them on every core this process may use.
run_cases() {
  local root
  root=$(tree)
  build default
  [ ! -f "$root/build/default/tests/left-out" ] ||
    missing "the tests need" "$(cat "$root/build/default/tests/left-out")"
  (cd "$root" && ctest --preset default -L "^$1\$" -j "${CTEST_PARALLEL_LEVEL:-$(cores)}")
}

# Each fuzz target runs from its committed seeds for SECONDS; what it learns stays in the build
# folder, and so does an input that shows a difference or a crash. A failing target is reported
# and the others still run.
fuzz() {
  local seconds=$1 root dir failed=0 exe name work input file
  command -v clang++ >/dev/null || missing "./run fuzz needs" "apt-get install clang libclang-rt-dev"
  build sanitize fuzzers
  root=$(tree)
  dir=$root/build/sanitize/fuzz
  for exe in "$dir"/*_fuzz; do
    name=$(basename "$exe")
    work=$dir/$name.work
    mkdir -p "$work/corpus"
    # What an earlier run found is not this run's finding.
    rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
    echo "fuzz: $name for $seconds s"
    # One input gets 10 s, where libFuzzer's own limit is 20 minutes: the conversions take
    # microseconds, and a hang is reported as one (a timeout-* input) within the run.
    if "$exe" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/" \
      "$work/corpus" "$root/fuzz/corpus/${name%_fuzz}" </dev/null >"$work/log" 2>&1; then
      echo "fuzz: $name clean, $(grep -o 'Done [0-9]* runs' "$work/log" | tail -n 1 | cut -d' ' -f2) inputs"
    else
      failed=1
      grep -a -E '^(difference|SUMMARY):' "$work/log" >&2 || tail -n 5 "$work/log" >&2
      input=none
      for file in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [ ! -e "$file" ] || input=$file
      done
      echo "fuzz: $name FAILED (log: $work/log; input: $input)" >&2
    fi
  done
  return "$failed"
}

# apt's line for the Debian PACKAGES... that dpkg does not list as installed, with the
# architectures to add first; empty when nothing is missing.
uninstalled() {
  local package missing="" arches=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep ' installed$' >/dev/null && continue
    missing="$missing $package"
    case $package in
      *:*) case " $arches " in *" ${package#*:} "*) ;; *) arches="$arches ${package#*:}" ;; esac ;;
    esac
  done
  [ -n "$missing" ] || return 0
  for package in $arches; do printf 'dpkg --add-architecture %s && ' "$package"; done
  [ -z "$arches" ] || printf 'apt-get update && '
  echo "apt-get install$missing"
}

# The packages of the host and of each TARGET (all: every packed one): a .deb of each Linux
# build and a .zip of each Windows one, each in its tree's folder, and the source tarball in
# build/default/; their paths, a line each. What each needs is checked first, and all that is
# missing named in one line. The source tarball is the committed tree and the programs are built
# from the working tree, so in a checkout the tracked files must hold no change. CPack makes each
# package, under umask 022, which it needs for the same bytes (packaging/cpack.cmake).
package() {
  local root preset targets="" needs line changed dir made file
  root=$(tree)
  # shellcheck disable=SC2046  # target names hold no blanks
  [ "${1-}" != all ] || set -- $(packed_targets)
  command -v dpkg-query >/dev/null || missing "./run package needs" "Debian's dpkg"
  needs="dpkg-dev file gzip tar"
  [ ! -e "$root/.git" ] || needs="$needs git"
  for preset in "$@"; do
    targets="$targets $preset"
    needs="$needs $(target_packages "$preset" | tr '\n' ' ')"
  done
  # shellcheck disable=SC2086  # a list of package names
  line=$(uninstalled $needs)
  [ -z "$line" ] || missing "./run package${targets} needs" "$line"
  if [ -e "$root/.git" ]; then
    changed=$(git -C "$root" status --porcelain --untracked-files=no | cut -c4- | tr '\n' ' ')
    if [ -n "$changed" ]; then
      echo "run: ./run package packs what is committed, and these tracked files are changed:" \
        "${changed% } (commit them, or stash them)" >&2
      exit 125
    fi
  fi
  for preset in default $targets; do
    dir=$(tree_of "$preset")
    rm -f "$dir"/*.deb "$dir"/*.zip "$dir"/*.tar.gz
    if [ "$preset" = default ]; then
      (umask 022 && build "$preset" package package_source)
    else
      (umask 022 && build "$preset" package)
    fi
    made=""
    for file in "$dir"/*.deb "$dir"/*.zip; do
      [ ! -e "$file" ] || { echo "$file" && made=yes; }
    done
    [ -n "$made" ] || { echo "run: packing the $preset build made no package" >&2 && exit 125; }
  done
  for file in "$root/build/default"/*.tar.gz; do
    [ -e "$file" ] || { echo "run: packing made no source tarball" >&2 && exit 125; }
    echo "$file"
  done
}

# The path of NAME in shared/, the folder beside the project's root (of this tree, or of the
# checkout that this one was cloned from); false when it is not there.
shared_file() {
  local root origin dir
  root=$(tree)
  origin=$(git -C "$root" remote get-url origin 2>/dev/null) || origin=""
  for dir in "$root/.." ${origin:+"$origin/.."}; do
    [ ! -f "$dir/shared/$1" ] || { echo "$dir/shared/$1" && return 0; }
  done
  return 1
}
