# shellcheck shell=bash
# The work behind ./run's commands, for ./run and the CI scripts to source: it defines functions
# and nothing else. CONTRIBUTING.md states the commands and their statuses; a function that meets a
# fault says so in one line on standard error and exits with that status. The callers run under
# set -euo pipefail, which stops them at any other failing command. What ./run PROGRAM and
# ./run test use keeps to bash 3.2 and POSIX tools, so that it runs on macOS and FreeBSD too.

# The tree's root, whatever CDPATH holds.
tree() { (CDPATH='' cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P); }

# The programs into `programs`, separated by blanks, as PROGRAMS in the top CMakeLists.txt lists
# them, on one line (the rows of ./run help fail where they are not found so); read by bash
# alone, in this shell, since ./run PROGRAM asks each time.
# shellcheck disable=SC2034  # `programs` is the caller's
read_programs() {
  local line
  programs=""
  while IFS= read -r line; do
    case $line in
      "set(PROGRAMS "*")") line=${line#set(PROGRAMS } && programs=${line%)} && return ;;
    esac
  done <"${BASH_SOURCE[0]%/*}/../CMakeLists.txt"
}

# What the table of targets, cmake/targets.txt, says, as its one parser reads it
# (scripts/table.cmake), a line each: every target's name, the packed ones', or TARGET's
# packages, runner or facts. It needs cmake, which the caller checks first (need_cmake).
table() { cmake "-DQUERY=$1" "-DTARGET=${2-}" -P "$(tree)/scripts/table.cmake"; }
target_names() { table names; }
packed_targets() { table packed; }
target_packages() { table packages "$1"; }
target_list() { target_names | tr '\n' ' ' | sed 's/ $//'; }

# Whether NAME is one of LIST's lines, taken as text.
listed() {
  local line
  while IFS= read -r line; do
    [ "$line" != "$1" ] || return 0
  done
  return 1
}
is_target() {
  local names
  names=$(target_names)
  listed "$1" <<<"$names"
}

# The cores that this process may use: nproc counts those that taskset allows; macOS and FreeBSD
# have only getconf.
cores() { nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1; }

# One line of run's own on standard error, and its output on standard output: a write that fails
# (2>/dev/full, >/dev/full) changes no status.
say() { printf '%s\n' "$*" >&2 2>/dev/null || true; }
tell() { printf '%s\n' "$*" 2>/dev/null || true; }

# The first sign in PATH that CMake or make would take for one of its own, as a line names it: a
# semicolon separates a CMake list, a '#' starts a comment, a ':', '|', '<' or '>', a backslash,
# a double quote or a control byte ends or splits a path in a make rule or a CMake string, and
# '$(' or '${' names a variable.
odd_sign() {
  local rest=$1
  while [ -n "$rest" ]; do
    case $rest in
      \$\(* | \$\{*) echo "a '${rest:0:2}'" && return ;;
      $'\t'*) echo "a tab" && return ;;
      $'\n'*) echo "a line feed" && return ;;
      [[:cntrl:]]*) echo "a control character" && return ;;
      [\;\#:\\\|\<\>\"]*) echo "a '${rest:0:1}'" && return ;;
    esac
    rest=${rest:1}
  done
}

# Whether this user can write to DIR, or make it where it is not yet.
writable() {
  local dir=$1
  while [ -n "$dir" ] && [ ! -e "$dir" ]; do dir=${dir%/*}; done
  [ -w "${dir:-/}" ]
}

# as_built TREE PROGRAM [ARGS...]: PROGRAM as TREE holds it, in run's place, for a tree that this
# user cannot write to; at a terminal, a line says so first. Where the tree holds no such program
# built, one line says so, with status 1, or the usage line where the tree's programs are known
# and PROGRAM is none of them.
as_built() {
  local tree=$1 name=$2 program=""
  shift 2
  [ ! -f "$tree/run/programs/$name" ] || IFS= read -r program <"$tree/run/programs/$name"
  if [ -n "$program" ] && [ -x "$program" ]; then
    [ ! -t 2 ] || say "run: $tree cannot be written to here, so $name runs as it was built"
    exec "$program" "$@"
  fi
  [ -z "$program" ] && [ -d "$tree/run/programs" ] && usage "no command '$name'"
  say "run: $tree cannot be written to here, and holds no $name built" \
    "(a read-only folder, or another user's: build it where it can be written)"
  exit 1
}

# missing "WHO NEED(S)" WHAT...: the one line that names what to install, and status 1.
missing() {
  local who=$1
  shift
  say "run: $who what is missing here: $*"
  exit 1
}

# cmake, without which nothing of ./run's can start; with NEW, 3.22 or later, which a command
# that builds first learns from scripts/build.cmake anyway.
need_cmake() {
  local outcome
  command -v cmake >/dev/null ||
    missing "./run needs" "CMake, 3.22 or later (Debian: apt-get install cmake)"
  [ -z "${1-}" ] || outcome=$(cmake -P "$(tree)/scripts/build.cmake" </dev/null)
  [ -z "${outcome-}" ] || too_old "$outcome"
}
too_old() {
  missing "./run needs" "CMake 3.22 or later, where this one is ${1#old }" \
    "(Debian: apt-get install cmake)"
}

# TEXT as a regular expression that matches just it.
regex() { printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g'; }

# The folder of PRESET's tree, under ROOT: build/PRESET, or for a target the default tree's
# legs/TARGET, where that tree's leg of the target builds it too.
tree_of() {
  if is_target "$2"; then
    echo "$1/build/default/legs/$2"
  else
    echo "$1/build/$2"
  fi
}

# What a build and the cases get of the environment: nothing of GoogleTest's or make's own, which
# would change what is built, which cases a test program lists, or how they run. In a subshell.
clean_env() {
  local name
  for name in ${!GTEST_*}; do unset "$name"; done
  unset MAKEFLAGS MFLAGS MAKELEVEL GNUMAKEFLAGS
}

# The terminal that standard error is, for a line shown in place: none through a pipe or into a
# file, or where tty is missing.
terminal() { [ -t 2 ] && tty <&2 2>/dev/null; }

# The first folder above DIR, or DIR itself, that is a symbolic link to nothing; none where
# there is none.
dangling() {
  local dir=$1
  while [ -n "$dir" ] && [ ! -e "$dir" ]; do
    [ ! -L "$dir" ] || { echo "$dir" && return; }
    dir=${dir%/*}
  done
}

# build DIR PRESET [--configure] [--with OPTION] [--program NAME | --runs FILE] [--tarball]
# [TARGET...]: brings the tree in DIR up to date from PRESET (scripts/build.cmake, which says
# when it configures the tree: --configure has it configure first, whatever, with OPTION),
# building NAME, or TARGET..., or all, and with --tarball making the source tarball; the build
# must leave the program that run/programs/NAME, or FILE, names. It waits up to 10 minutes for
# another run that builds the tree. Only these arguments count: of the environment, nothing but
# what CMake itself reads (clean_env). At a terminal, one line says so first, each time, and the
# build's progress shows in place. Its output goes to the tree's run.log, never to stdout: the
# program's bytes are all that stdout gets.
build() {
  local dir=$1 preset=$2 configure="" option="" program="" runs="" tarball="" outcome status=0
  local link term=""
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --configure) configure=ON ;;
      --with) option=$2 && shift ;;
      --program) program=$2 && runs=run/programs/$2 && shift ;;
      --runs) runs=$2 && shift ;;
      --tarball) tarball=ON ;;
      *) break ;;
    esac
    shift
  done
  link=$(dangling "$dir")
  [ -z "$link" ] || {
    say "run: $link is a symbolic link to $(readlink "$link"), which is not there:" \
      "make that folder, or remove the link"
    exit 1
  }
  writable "$dir" || {
    say "run: $dir cannot be made or written to here (a read-only folder, or another user's)"
    exit 1
  }
  if [ -t 2 ]; then
    say "run: bringing $dir up to date (log: $dir/run.log)"
    term=$(terminal) || term=""
  fi
  outcome=$(clean_env && cmake "-DPRESET=$preset" "-DTREE=$dir" -DWAIT=600 \
    "-DCONFIGURE=$configure" "-DOPTIONS=$option" "-DPROGRAM=$program" "-DTARGETS=$*" \
    "-DRUNS=$runs" "-DSOURCE_PACKAGE=$tarball" "-DJOBS=${CMAKE_BUILD_PARALLEL_LEVEL-}" \
    "-DTERMINAL=$term" -P "${BASH_SOURCE[0]%/*}/build.cmake" \
    </dev/null) || status=$?
  # An interrupt is not a failed build: run's trap takes it once this returns.
  [ "$status" -lt 128 ] || exit "$status"
  case $outcome in
    "") [ "$status" = 0 ] || exit 125 ;; # cmake has said why
    "old "*) too_old "$outcome" ;;
    waited)
      say "run: another run has been building $dir for 10 minutes: try again once it is done"
      exit 125
      ;;
    "missing "*) missing "the $preset build needs" "${outcome#missing }" ;;
    unconfigured*)
      outcome=${outcome#unconfigured}
      say "run: the $preset build cannot be configured${outcome:+:$outcome} (log: $dir/run.log)"
      exit 1
      ;;
    unknown) usage "no command '$program'" ;;
    "refused "*)
      say "run: ${outcome#refused }"
      exit 125
      ;;
    failed)
      say "run: the $preset build failed (log: $dir/run.log)"
      exit 125
      ;;
    unbuilt*)
      say "run: the $preset build ended without the program that $dir/$runs names" \
        "(log: $dir/run.log)"
      exit 125
      ;;
    *)
      say "run: $outcome"
      exit 125
      ;;
  esac
}

# The default tree's cases labelled LABEL: the host's own, or a target's leg, whose row and
# presets are checked first, and whose fixture checks what the row names and builds the target's
# tree. The suite is turned on, should the tree have been configured without it. A leg's fixture
# runs alone first: where it stops, its one line is all that is said, on standard error, with its
# status (tests/legs/fixture.cmake); at a terminal it shows the leg's build in place on the
# terminal that RUN_TERMINAL names. CTest schedules the cases on every core this process may use;
# at a terminal its lines show in place too, and all of them are in its own log. Then the
# verdict, last (verdict.cmake); the status is ctest's.
run_cases() {
  local root label=$1 dir legs stop term="" status=0 results
  root=$(tree)
  dir=$root/build/default
  if [ "$label" != host ]; then
    # A faulty row, or presets that do not follow it, is told at once, before any build; the
    # fixture tells it too, to ctest.
    stop=$(table fault "$label")
    [ -z "$stop" ] || { say "run: The $label leg $stop" && exit 1; }
    stop=$(cmake "-DTARGET=$label" -P "$root/tests/legs/presets.cmake")
    [ -z "$stop" ] || {
      say "run: The $label leg cannot be configured: $stop (CMakePresets.json, cmake/targets.txt)"
      exit 1
    }
  fi
  build "$dir" default --configure --with -DBUILD_TESTING=ON
  [ ! -f "$dir/tests/left-out" ] || missing "the tests need" "$(cat "$dir/tests/left-out")"
  [ ! -t 2 ] || term=$(terminal) || term=""
  if [ "$label" != host ]; then
    legs=$dir/legs
    mkdir -p "$legs"
    rm -f "$legs/$label/stopped"
    (cd "$root" && clean_env && RUN_TERMINAL=$term ctest --preset default \
      -R "^$(regex "$label")\\.build\$" >"$legs/$label.log" 2>&1) || status=$?
    [ "$status" -lt 128 ] || exit "$status"
    if [ -f "$legs/$label/stopped" ]; then
      stop=$(cat "$legs/$label/stopped")
      say "run: ${stop#* }"
      exit "${stop%% *}"
    elif [ "$status" != 0 ]; then
      say "run: the $label leg's fixture failed (log: $legs/$label.log)"
      exit 125
    fi
  fi
  results=$dir/Testing/run.xml
  rm -f "$results"
  if [ -n "$term" ]; then
    (cd "$root" && clean_env && ctest --preset default -L "^$(regex "$label")\$" \
      -j "${CTEST_PARALLEL_LEVEL:-$(cores)}" --output-junit "$results" 2>&1 |
      sh "$root/scripts/progress.sh" "$term" >/dev/null) || status=$?
  else
    (cd "$root" && clean_env && ctest --preset default -L "^$(regex "$label")\$" \
      -j "${CTEST_PARALLEL_LEVEL:-$(cores)}" --output-junit "$results") || status=$?
  fi
  [ "$status" -lt 128 ] || exit "$status"
  cmake "-DRESULTS=$results" "-DLOG=$dir/Testing/Temporary/LastTest.log" \
    -P "$root/scripts/verdict.cmake" >&2 2>/dev/null || true
  return "$status"
}

# Each fuzz target runs from its committed seeds for SECONDS; what it learns stays in the build
# folder, and so does an input that shows a difference or a crash. A failing target is reported
# and the others still run. Whether clang++ has libFuzzer and the sanitizers' runtime is found by
# trying, before the build.
fuzz() {
  local seconds=$1 root dir failed=0 exe name work input file probe linked=yes
  [ -d "${TMPDIR:-/tmp}" ] ||
    missing "./run fuzz needs" "the folder that TMPDIR names, ${TMPDIR:-/tmp}" \
      "(make it, or unset TMPDIR)"
  command -v clang++ >/dev/null ||
    missing "./run fuzz needs" "clang++, with libFuzzer and the sanitizers' runtime" \
      "(Debian: apt-get install clang libclang-rt-dev)"
  probe=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
    >/dev/null 2>&1 || linked=no
  rm -rf "$probe"
  [ "$linked" = yes ] ||
    missing "./run fuzz needs" "libFuzzer and the sanitizers' runtime for clang++" \
      "(Debian: apt-get install libclang-rt-dev)"
  root=$(tree)
  build "$root/build/sanitize" sanitize fuzzers
  dir=$root/build/sanitize/fuzz
  for exe in "$dir"/*_fuzz; do
    name=$(basename "$exe")
    work=$dir/$name.work
    mkdir -p "$work/corpus"
    # What an earlier run found is not this run's finding.
    rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
    tell "fuzz: $name for $seconds s"
    # One input gets 10 s, where libFuzzer's own limit is 20 minutes: the conversions take
    # microseconds, and a hang is reported as one (a timeout-* input) within the run.
    if "$exe" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/" \
      "$work/corpus" "$root/fuzz/corpus/${name%_fuzz}" </dev/null >"$work/log" 2>&1; then
      tell "fuzz: $name clean, $(grep -o 'Done [0-9]* runs' "$work/log" | tail -n 1 | cut -d' ' -f2) inputs"
    else
      failed=1
      grep -a -E '^(difference|SUMMARY):' "$work/log" >&2 2>/dev/null || tail -n 5 "$work/log" >&2 2>/dev/null || true
      input=none
      for file in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [ ! -e "$file" ] || input=$file
      done
      say "fuzz: $name FAILED (log: $work/log; input: $input)"
    fi
  done
  return "$failed"
}

# apt's line for the Debian PACKAGES... that dpkg does not list as installed, with the
# architectures to add first; empty when nothing is missing (cmake/targets.cmake says which).
uninstalled() {
  local packages
  packages=$(echo "$*" | tr ' ' ',')
  cmake -DQUERY=install "-DPACKAGES=$packages" -P "$(tree)/scripts/table.cmake"
}

# The packages of the host and of each TARGET (all: every packed one): a .deb of each Linux
# build and a .zip of each Windows one, each in its tree's folder, and the source tarball in
# build/default/; their paths, a line each. What each needs is checked first, and all that is
# missing named in one line. The source tarball is the committed tree and the programs are built
# from the working tree, so in a checkout the tracked files must hold no change, and each
# target's toolchain file must be committed. The packages of an earlier run, a tree's only
# .deb, .zip and .tar.gz files, go first, from every tree, so that none is left where a new one
# is expected; each tree is packed under umask 022, which CPack needs for the same bytes, and
# each package is checked for what it must hold as it is made (packaging/).
package() {
  local root preset targets="" needs line changed target listing dir file tarball
  root=$(tree)
  if [ "${1-}" = all ]; then
    listing=$(packed_targets)
    # shellcheck disable=SC2086  # target names hold no blanks
    set -- $listing
  fi
  case $root in
    *[][]*)
      say "run: ./run package cannot pack in $root, whose path holds a bracket, in which CPack" \
        "loses a package's files: move or copy the tree to a folder without one"
      exit 125
      ;;
  esac
  command -v dpkg-query >/dev/null ||
    missing "./run package needs" "Debian's dpkg, with which the .deb files are made" \
      "(Debian: apt-get install dpkg-dev)"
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
    # git does not read a checkout that another user owns, unless told that it is safe.
    changed=$(git -C "$root" status --porcelain --untracked-files=no 2>&1) || {
      if [ ! -O "$root/.git" ]; then
        say "run: ./run package reads what is committed, and git does not read this checkout," \
          "which another user owns: pack it as that user, or run" \
          "git config --global --add safe.directory '$root'"
        exit 1
      fi
      say "run: git cannot read this checkout: $(echo "$changed" | head -n 1)"
      exit 125
    }
    changed=$(echo "$changed" | cut -c4- | tr '\n' ' ')
    if [ -n "${changed% }" ]; then
      say "run: ./run package packs what is committed, and these tracked files are changed:" \
        "${changed% } (commit them, or stash them)"
      exit 125
    fi
    for target in "$@"; do
      git -C "$root" ls-files --error-unmatch "cmake/$target.cmake" >/dev/null 2>&1 || {
        say "run: ./run package packs what is committed, and cmake/$target.cmake, $target's" \
          "toolchain file, is not (commit it)"
        exit 125
      }
    done
  fi
  for preset in default "$@"; do
    dir=$(tree_of "$root" "$preset")
    rm -f -- "$dir"/*.deb "$dir"/*.zip "$dir"/*.tar.gz
  done
  for preset in default "$@"; do
    dir=$(tree_of "$root" "$preset")
    tarball=""
    [ "$preset" != default ] || tarball=--tarball
    # shellcheck disable=SC2086  # none, or the one word
    (umask 022 && build "$dir" "$preset" --configure $tarball package)
    listing=""
    for file in "$dir"/*.deb "$dir"/*.zip "$dir"/*.tar.gz; do
      [ ! -f "$file" ] || { listing=yes && tell "$file"; }
    done
    [ -n "$listing" ] || { say "run: packing the $preset build made no package" && exit 125; }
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
