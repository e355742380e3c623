# shellcheck shell=bash
# The work behind ./run's commands, for ./run and the CI scripts to source. Sourcing it defines
# functions and nothing else: it sets no shell option, no variable, and starts nothing. A function
# that meets a fault says so in one line on standard error and exits with run's status for it: 1
# for something missing, 125 for a failed build. The callers run under set -euo pipefail, which
# stops them at any other failing command. What ./run PROGRAM and ./run test use keeps to
# bash 3.2 and POSIX tools, so that it runs on macOS and FreeBSD as it does here.

# The targets that the suite's cases also run on, one row each; a target's toolchain file is
# cmake/TARGET.cmake and its presets are named TARGET. The columns:
# - packaged: whether ./run package packs its build (the generator follows from its system);
# - builds with: the Debian packages that building and packing it need (dpkg-shlibdeps reads a
#   Linux target's C++ runtime from multiarch);
# - runs with: the Debian packages that running its programs here needs besides;
# - runner: the command that starts its programs here, the harness's TEST_RUNNER;
# - facts: what the harness (tests/harness.h) and the runner are told.
# A package's ":ARCH" names a Debian architecture that CI adds. "-" stands for nothing.
targets() {
  cat <<'EOF'
linux-i386   yes g++-i686-linux-gnu,libstdc++6:i386       -                -                    TEST_BITS=32 TEST_TIMEOUT=300
linux-arm64  yes g++-aarch64-linux-gnu,libstdc++6:arm64   qemu-user-static qemu-aarch64-static  TEST_EMULATED=1 QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
linux-armhf  yes g++-arm-linux-gnueabihf,libstdc++6:armhf qemu-user-static qemu-arm-static      TEST_EMULATED=1 TEST_TIMEOUT=300 QEMU_LD_PREFIX=/usr/arm-linux-gnueabihf TEST_BITS=32
windows-x64  yes g++-mingw-w64-x86-64                     wine64           /usr/lib/wine/wine64 TEST_WINDOWS=1
windows-x86  yes g++-mingw-w64-i686                       wine32:i386      /usr/lib/wine/wine   TEST_WINDOWS=1 TEST_BITS=32 TEST_TIMEOUT=300 WINEARCH=win32
linux-libcxx no  clang,libc++-dev,libc++abi-dev           -                -                    -
EOF
}

target_names() { targets | awk '{ print $1 }'; }
# Those with a runner (qemu, Wine) first, since their legs take longest.
target_names_slowest_first() { targets | awk '$5 != "-" { print $1 }' && targets | awk '$5 == "-" { print $1 }'; }
target_list() { targets | awk '{ printf "%s%s", s, $1; s = " " } END { print "" }'; }

# TARGET's row into the caller's variables packaged, builds, runs, runner and facts, each "" for
# "-"; false when there is no such target. The callers declare them local, for this to set.
target_row() {
  local row
  row=$(targets | awk -v t="$1" '$1 == t')
  [ -n "$row" ] || return 1
  read -r _ packaged builds runs runner facts <<<"$row"
  builds=${builds#-} runs=${runs#-} runner=${runner#-} facts=${facts#-}
}

tree() { (cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd); }

# The cores that this process may use: nproc counts those that taskset allows; macOS and FreeBSD
# have only getconf.
cores() { nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1; }

# How many jobs a build or a suite runs at once: CMake's and CTest's own variables when set (CI
# sets them to share the machine), else every core.
build_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(cores)}"; }
test_jobs() { echo "${CTEST_PARALLEL_LEVEL:-$(cores)}"; }

# missing "WHO NEED(S)" WHAT: the one line that names what to install, and status 1.
missing() {
  echo "run: $1 what is missing here: $2" >&2
  exit 1
}

# require "WHO NEED(S)" PACKAGE...: stops, naming the Debian packages to install, when some are
# not installed. Elsewhere than on Debian the tools' own checks speak.
require() {
  local who=$1 package missing=""
  shift
  command -v dpkg-query >/dev/null || return 0
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$' ||
      missing="$missing $package"
  done
  [ -z "$missing" ] || missing "$who" "apt-get install${missing}"
}

# What every build needs, checked before CMake runs, so that a missing one is named in one line
# rather than in CMake's log.
require_build_tools() {
  command -v cmake >/dev/null || missing "$1" "cmake (Debian: apt-get install cmake)"
  [ -n "${CXX-}" ] || command -v c++ >/dev/null || command -v g++ >/dev/null ||
    command -v clang++ >/dev/null || missing "$1" "a C++17 compiler (Debian: apt-get install g++)"
}

# A lock is a folder, since mkdir makes it or fails on every system. One whose holder is no
# longer running (its pid answers no kill -0, which sends nothing) is taken over.
lock() {
  local held=$1/.lock holder
  until mkdir "$held" 2>/dev/null; do
    holder=$(cat "$held/pid" 2>/dev/null || true)
    if [ -n "$holder" ] && ! kill -0 "$holder" 2>/dev/null; then
      rm -rf "$held"
    else
      sleep 1
    fi
  done
  echo "$$" >"$held/pid"
}

# Configures and builds PRESET's tree (only TARGET... when given). Build output goes to the tree's
# run.log, never to stdout: the program's bytes are all that stdout gets. The lock keeps two runs
# (two legs at once, say) from building one tree together, and the log is opened only once it is
# held, so that a waiting run cannot empty the log of the build in progress.
build() {
  local preset=$1 root dir
  shift
  root=$(tree)
  dir=$root/build/$preset
  require_build_tools "the $preset build needs"
  mkdir -p "$dir"
  if ! (
    lock "$dir" && trap 'rm -rf "$dir/.lock"' EXIT && exec </dev/null >"$dir/run.log" 2>&1 &&
      cd "$root" && cmake --preset "$preset" &&
      cmake --build --preset "$preset" --parallel "$(build_jobs)" ${1:+--target "$@"}
  ); then
    cat "$dir/run.log" >&2
    echo "run: the $preset build failed (log: $dir/run.log)" >&2
    exit 125
  fi
}

# The suite's cases from ctest's folder DIR, then the reasons that the skipped ones gave, which
# ctest keeps in its log there. Each case may take twice the harness's limit for one run
# (TEST_TIMEOUT, 60 s unless the leg says otherwise) and half a minute more.
suite() {
  local dir=$1 status=0 limit=$((2 * ${TEST_TIMEOUT:-60} + 30)) log
  ctest --test-dir "$dir" -j "$(test_jobs)" --timeout "$limit" --output-on-failure \
    --no-tests=error || status=$?
  log=$dir/Testing/Temporary/LastTest.log
  # ctest's status is what counts: a missing log must not replace it.
  [ ! -f "$log" ] || awk '/^\[ RUN      \]/ { name = $4 }
    / Skipped$/ { getline; print "skipped: " name ": " $0 }' "$log" || true
  return "$status"
}

# The suite is built with the default tree when CMake finds GoogleTest and forkpty.
build_suite() {
  require "the tests need" libgtest-dev
  build default
  [ -x "$(tree)/build/default/tests/tritest_test" ] ||
    missing "the tests need" "GoogleTest or forkpty (see build/default/run.log; Debian: apt-get install libgtest-dev)"
}

test_host() {
  build_suite
  suite "$(tree)/build/default"
}

# Debian's wine64 puts its loaders and server outside the PATH.
wineserver_path() {
  command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64
}

# One Wine server serves a whole leg, so that no case starts on a Wine that is still setting
# itself up. A new prefix is booted first. A server that another run left is waited out, never
# killed; this one ends by itself 10 s after its last program. Wine's own messages go to a log.
wine_session() {
  local loader=$1 server
  server=$(wineserver_path)
  export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -d "$WINEPREFIX" ] || "$loader" wineboot --init >"$WINEPREFIX.log" 2>&1
  if ! timeout 120 "$server" -w; then
    echo "run: the Wine server of $WINEPREFIX did not end within 120 s" >&2
    return 1
  fi
  "$server" -p10
  "$loader" wineboot >>"$WINEPREFIX.log" 2>&1
}

# A leg: the suite, built here, runs its cases on TARGET's programs through TARGET's runner. Each
# leg keeps its own ctest folder, so that several legs may run at once. It runs in a subshell, so
# that what it exports stays in the leg.
test_on() (
  # shellcheck disable=SC2034  # packaged, set by target_row, is not used here
  local target=$1 packaged builds runs runner facts root dir needs vars
  target_row "$target"
  root=$(tree)
  dir=$root/build/$target/suite
  IFS=, read -ra needs <<<"$builds,$runs"
  require "the $target leg needs" "${needs[@]}"
  build_suite
  build "$target" tritest trialdiv tandem
  read -ra vars <<<"$facts"
  export ${vars[@]+"${vars[@]}"} TEST_BUILD="$root/build/$target" TEST_RUNNER="$runner"
  case $runner in */wine*) wine_session "$runner" "$root/build/$target/wine" ;; esac
  mkdir -p "$dir"
  echo "include(\"$root/build/default/tests/CTestTestfile.cmake\")" >"$dir/CTestTestfile.cmake"
  suite "$dir"
)

# Each fuzz target runs from its committed seeds for SECONDS; what it learns stays in the build
# folder, and so does an input that shows a difference or a crash. A failing target is reported
# and the others still run.
fuzz() {
  local seconds=$1 root dir failed=0 exe name work input
  require "./run fuzz needs" clang libclang-rt-dev
  build sanitize fuzzers
  root=$(tree)
  dir=$root/build/sanitize/fuzz
  for exe in "$dir"/*_fuzz; do
    name=$(basename "$exe")
    work=$dir/$name.work
    mkdir -p "$work/corpus"
    echo "fuzz: $name for $seconds s"
    # One input gets 10 s, where libFuzzer's own limit is 20 minutes: the conversions take
    # microseconds, and a hang is reported as one (a timeout-* input) within the run.
    if "$exe" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/" \
      "$work/corpus" "$root/fuzz/corpus/${name%_fuzz}" </dev/null >"$work/log" 2>&1; then
      echo "fuzz: $name clean, $(grep -o 'Done [0-9]* runs' "$work/log" | tail -n 1 | cut -d' ' -f2) inputs"
    else
      failed=1
      grep -a -E '^(difference|SUMMARY):' "$work/log" >&2 || tail -n 5 "$work/log" >&2
      input=none  # libFuzzer's artefacts are named crash-*, leak-*, timeout-*, oom-*
      for file in "$work"/*-*; do
        if [ -e "$file" ] && { [ "$input" = none ] || [ "$file" -nt "$input" ]; }; then input=$file; fi
      done
      echo "fuzz: $name FAILED (log: $work/log; input: $input)" >&2
    fi
  done
  return "$failed"
}

# The name and version that the packages carry, from the changelog's newest entry (CMake checks
# that it is the project's version).
package_version() { dpkg-parsechangelog -l "$(tree)/packaging/changelog" -S Version; }

packaged_targets() { targets | awk '$2 == "yes" { print $1 }'; }

# The packages: a .deb of each Linux build and a .zip of each Windows one, each in its preset's
# build folder, and the source tarball in build/; their paths, one a line. Their time is the
# changelog's newest entry, which every copy of the tree holds, a git clone or an exported tarball,
# so that the same tree gives the same bytes anywhere.
package() {
  # shellcheck disable=SC2034  # what target_row sets, of which only builds is used
  local root preset packaged builds runs runner facts needs all=""
  root=$(tree)
  for preset in $(packaged_targets); do
    target_row "$preset"
    all="$all,$builds"
  done
  IFS=, read -ra needs <<<"${all#,}"
  require "./run package needs" dpkg-dev tar gzip "${needs[@]}"
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)}
  export SOURCE_DATE_EPOCH
  for preset in default $(packaged_targets); do
    build "$preset"
    rm -f "$root/build/$preset"/*.deb "$root/build/$preset"/*.zip
    # An archive keeps its members' modes, and a zip its times in local time.
    if ! (cd "$root" && umask 022 && TZ=UTC cmake --build --preset "$preset" --target package) \
      </dev/null >"$root/build/$preset/package.log" 2>&1; then
      cat "$root/build/$preset/package.log" >&2
      echo "run: packing the $preset build failed" >&2
      exit 125
    fi
    ls "$root/build/$preset"/*.deb "$root/build/$preset"/*.zip 2>/dev/null || true
  done
  source_tarball
}

# The tree as committed, without build/ and git's own folder, as package_source leaves them out:
# names sorted, owner, modes and times made the same everywhere.
source_tarball() {
  local root name out
  root=$(tree)
  name=egeszek-$(package_version)
  out=$root/build/$name.tar.gz
  if ! LC_ALL=C tar --create --directory="$root" --exclude=./build --exclude=./.git --sort=name \
    --owner=0 --group=0 --numeric-owner --mode=u+rwX,go=rX --mtime="@$SOURCE_DATE_EPOCH" \
    --format=gnu --transform="s|^\\.|$name|" . | gzip -9n >"$out"; then
    echo "run: packing the source tarball failed" >&2
    exit 125
  fi
  echo "$out"
}
