# cmake -DPRESET=... -DTREE=... -DWAIT=... [-DJOBS=...] [-DCONFIGURE=ON] [-DOPTIONS=...]
#   [-DPROGRAM=... | -DTARGETS=...] [-DRUNS=...] [-DSOURCE_PACKAGE=ON] [-DTERMINAL=...]
#   -P build.cmake
# cmake -P build.cmake: only says "old VERSION" where CMake is older than 3.22.
#
# Brings TREE up to date from PRESET, once no other run is configuring or building it: two runs
# that build one tree at once break each other's build. The lock is the system's, so it goes with
# the process that holds it, however that ends; the wait for it ends after WAIT seconds, and at a
# terminal a line says that it waits, and for what.
#
# What this keeps of its own is only what a configure makes: CMake's cache is the tree's record,
# and every fact this reads (the project's one-line reasons, the programs' paths in run/) is made
# afresh by each configure, or by the build that it follows. So each configure that this starts
# first removes what an earlier one made (the file `missing`, tests/left-out, run/generated),
# since CMake reads the whole top CMakeLists.txt before it runs any of it: a configure that stops
# there, as it parses, must leave none. The tree is configured
# - with CONFIGURE, always, with OPTIONS (./run test, ./run package and the legs, for which a
#   configure costs little beside their work, and which so see what was installed meanwhile);
# - where the cache holds no tree (none yet, or a removed or emptied CMakeCache.txt), or where no
#   configure has ended since one began (run/generated is made last, so a failed one leaves
#   none), or where PROGRAM is not among run/programs, which a program just added to the
#   project is not yet;
# - afresh where the cache was made for another folder (a copied or moved tree), whose files are
#   then made anew, never the other folder's. Folders are compared as real paths, so that the
#   same folder reached through a symbolic link is the same tree;
# - again where the build failed, or ended without the program that the file RUNS under TREE
#   names (run/programs/PROGRAM for PROGRAM): a tree gone stale (a build file removed, the CMake
#   or make that it names gone) or an empty or wrong path is mended by a configure, which also
#   names a tool that has gone since. The build is then tried once more.
# A first configure takes PRESET's settings; a later one keeps every entry of the cache, a
# user's own included. Then `cmake --build` decides what to build (PROGRAM, TARGETS, or all),
# and configures again by itself where a file that the configure read has changed.
# SOURCE_PACKAGE then makes the source tarball, by running cpack on CPackSourceConfig.cmake
# itself: the rule of CMake's package_source target leaves the tree's path unquoted.
#
# What was said goes to TREE/run.log as it comes; with TERMINAL, the path of the terminal that
# the user sees, its last line is shown there in place too (progress.sh). The build runs JOBS
# jobs at once, by default as many as the machine has cores. Nothing is printed on standard
# output when all went well; else one line, the first word saying what:
#   old VERSION      this CMake is older than 3.22
#   waited           another run held the lock for WAIT seconds
#   missing WHAT     the project or a toolchain file named something this machine lacks
#   unconfigured WHY the configure stopped for another reason: WHY is CMake's first error
#   unknown          PROGRAM is no program of this tree
#   refused WHY      packing refused, in the project's line
#   failed           the build failed, whose output this prints first on standard error
#   unbuilt PATH     the build ended without the program that RUNS names as PATH
if(CMAKE_VERSION VERSION_LESS 3.22)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "old ${CMAKE_VERSION}")
  return()
endif()
cmake_minimum_required(VERSION 3.22)
# Without a TREE, only the version is checked.
if(NOT DEFINED TREE)
  return()
endif()

function(outcome text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endfunction()

# FILE's first line, as it stands, semicolons included.
function(first_line file out)
  file(READ "${file}" text)
  string(REGEX REPLACE "\n.*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The first diagnostic in TEXT, what a configure said on standard error, in one line: CMake
# writes each as a line that ends in a colon, and the lines indented under it.
function(first_error text out)
  string(REGEX MATCH "(^|\n)[^ \n][^\n]*:\n(  [^\n]*\n)+" found "${text}")
  string(STRIP "${found}" found)
  string(REGEX REPLACE "\n +" " " found "${found}")
  string(REGEX REPLACE "  +" " " found "${found}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
file(MAKE_DIRECTORY "${TREE}")
file(LOCK "${TREE}" DIRECTORY TIMEOUT 0 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  if(TERMINAL)
    math(EXPR minutes "${WAIT} / 60")
    file(APPEND "${TERMINAL}" "run: another run is bringing ${TREE} up to date: waiting for it"
      " to end, for up to ${minutes} minutes\n")
  endif()
  file(LOCK "${TREE}" DIRECTORY TIMEOUT ${WAIT} RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    outcome(waited)
    return()
  endif()
endif()

set(log "${TREE}/run.log")
set(facts "${TREE}/run/programs")
set(generated "${TREE}/run/generated")
set(made "")
if(EXISTS "${TREE}/CMakeCache.txt")
  load_cache("${TREE}" READ_WITH_PREFIX cached_ CMAKE_CACHEFILE_DIR)
  set(made "${cached_CMAKE_CACHEFILE_DIR}")
endif()
if(made)
  get_filename_component(made "${made}" REALPATH)
  get_filename_component(here "${TREE}" REALPATH)
  if(NOT made STREQUAL here)
    file(REMOVE "${TREE}/CMakeCache.txt")
    file(REMOVE_RECURSE "${TREE}/CMakeFiles" "${TREE}/run")
    set(made "")
  endif()
endif()

# Runs the command that follows from the source folder, its output going to the log as it
# comes, and at a terminal shown in place too; its standard error into the log as well, or
# APART into `errors`. Sets STATUS to the command's own status.
function(logged status apart)
  set(show)
  if(TERMINAL)
    set(show COMMAND sh ${source}/scripts/progress.sh ${TERMINAL})
  endif()
  set(into ERROR_FILE "${log}")
  if(apart)
    set(into ERROR_VARIABLE said)
  endif()
  execute_process(COMMAND ${ARGN} ${show} WORKING_DIRECTORY "${source}" OUTPUT_FILE "${log}"
    ${into} RESULTS_VARIABLE results)
  list(GET results 0 first)
  set(${status} "${first}" PARENT_SCOPE)
  set(errors "${said}" PARENT_SCOPE)
endfunction()

# The configure, and what it said; false, with the outcome given, where it stopped.
set(configured "")
function(configure out)
  file(REMOVE "${TREE}/missing" "${TREE}/tests/left-out" "${generated}")
  if(made)
    set(from -S "${source}")
  else()
    set(from --preset ${PRESET})
  endif()
  logged(status ON ${CMAKE_COMMAND} ${from} -B "${TREE}" ${OPTIONS})
  file(READ "${log}" said)
  string(APPEND configured "${said}${errors}")
  set(configured "${configured}" PARENT_SCOPE)
  file(WRITE "${log}" "${configured}")
  set(${out} OFF PARENT_SCOPE)
  if(EXISTS "${TREE}/missing")
    first_line("${TREE}/missing" what)
    outcome("missing ${what}")
  elseif(NOT status EQUAL 0)
    first_error("${errors}" why)
    string(STRIP "unconfigured ${why}" line)
    outcome("${line}")
  elseif(PROGRAM AND NOT EXISTS "${facts}/${PROGRAM}")
    outcome(unknown)
  else()
    set(${out} ON PARENT_SCOPE)
    set(made ON PARENT_SCOPE)
  endif()
endfunction()

if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
separate_arguments(targets UNIX_COMMAND "${PROGRAM} ${TARGETS}")
if(targets)
  set(targets --target ${targets})
endif()
# The build, and the source tarball after it: into `said`, and OK where both succeeded and the
# program that RUNS names is there.
function(build ok)
  file(REMOVE "${TREE}/refused" "${TREE}/missing")
  logged(status OFF ${CMAKE_COMMAND} --build "${TREE}" --config Release --parallel ${JOBS}
    ${targets})
  file(READ "${log}" said)
  if(status EQUAL 0 AND SOURCE_PACKAGE)
    execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config CPackSourceConfig.cmake
      WORKING_DIRECTORY "${TREE}" OUTPUT_VARIABLE packed ERROR_VARIABLE packed
      RESULT_VARIABLE status)
    string(APPEND said "${packed}")
  endif()
  string(APPEND configured "${said}")
  file(WRITE "${log}" "${configured}")
  set(path "")
  if(RUNS AND EXISTS "${TREE}/${RUNS}")
    first_line("${TREE}/${RUNS}" path)
  endif()
  set(${ok} OFF PARENT_SCOPE)
  if(status EQUAL 0 AND (NOT RUNS OR (EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")))
    set(${ok} ON PARENT_SCOPE)
  endif()
  set(configured "${configured}" PARENT_SCOPE)
  set(said "${said}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
  set(path "${path}" PARENT_SCOPE)
endfunction()

# What a failed build left that says why, in the project's line: packing refused, or it lacks
# something; true where it said so.
function(told out)
  set(${out} ON PARENT_SCOPE)
  if(EXISTS "${TREE}/refused")
    first_line("${TREE}/refused" why)
    outcome("refused ${why}")
  elseif(EXISTS "${TREE}/missing")
    first_line("${TREE}/missing" what)
    outcome("missing ${what}")
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

if(CONFIGURE OR NOT made OR NOT EXISTS "${generated}"
   OR (PROGRAM AND NOT EXISTS "${facts}/${PROGRAM}"))
  configure(ok)
  if(NOT ok)
    return()
  endif()
endif()
build(ok)
if(ok)
  return()
endif()
told(said_why)
if(said_why)
  return()
endif()
configure(ok)
if(NOT ok)
  return()
endif()
build(ok)
if(ok)
  return()
endif()
told(said_why)
if(said_why)
  return()
elseif(NOT status EQUAL 0)
  message(NOTICE "${said}")
  outcome(failed)
else()
  outcome("unbuilt ${path}")
endif()
