# cmake -DSOURCE=... -DPRESET=... -DTREE=... -DJOBS=... -DWAIT=... [-DTARGETS=...] [-DOPTIONS=...]
#   [-DPACKAGES=remove|make] -P build.cmake
# Configures TREE from PRESET (with OPTIONS) and builds it (only TARGETS, when given) in its
# optimised configuration, with all that they print in TREE/run.log, once no other run is
# configuring or building TREE: two runs that configured one tree together broke each other's
# build. The lock is the system's, and so it goes with the process that holds it, however that
# ends; the wait for it ends after WAIT seconds. Everything that tells how it went is read while
# the lock is held, and printed as the outcome, its first line one of:
#   built                 and, with PACKAGES=make, the packages made, a line each
#   missing WHAT          something this machine lacks, that the project or this script names
#   unconfigured WHY      the configure stopped, WHY its first complaint on one line
#   failed                the build failed; its log is on standard error
#   refused WHY           packing refused, WHY in one line
#   waited WHAT           the lock was held by another run for WAIT seconds
# PACKAGES=remove only removes the packages of an earlier run, and prints "removed"; PACKAGES=make
# removes them too before it builds. A tree copied or moved from elsewhere is configured afresh.
# A build that succeeds leaves TREE/run/built-TARGETS (built-all for all), which holds SOURCE.
cmake_minimum_required(VERSION 3.22)

# The outcome goes to standard output: a script's message() writes to standard error.
function(outcome text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endfunction()

# FILE's first line, as it stands, semicolons included.
function(first_line file out)
  file(READ "${file}" text)
  string(REGEX REPLACE "\n.*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${TREE}")
file(LOCK "${TREE}" DIRECTORY TIMEOUT ${WAIT} RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  outcome("waited ${WAIT} s for another run to finish configuring and building ${TREE}")
  return()
endif()

# The packages that the tree's last packing made, which it lists (packaging/), by name: a
# pattern would take a path's own brackets or stars for its own.
set(listed "${TREE}/packages.txt")
if(PACKAGES)
  if(EXISTS "${listed}")
    file(STRINGS "${listed}" packages)
    file(REMOVE ${packages} "${listed}")
  endif()
  if(PACKAGES STREQUAL "remove")
    outcome(removed)
    return()
  endif()
endif()

set(cache "${TREE}/CMakeCache.txt")
if(EXISTS "${cache}")
  file(STRINGS "${cache}" made REGEX "^CMAKE_CACHEFILE_DIR:INTERNAL=")
  string(REGEX REPLACE "^[^=]*=" "" made "${made}")
  file(REAL_PATH "${TREE}" here)
  file(REAL_PATH "${made}" made)
  if(NOT made STREQUAL here)
    file(REMOVE "${cache}")
    file(REMOVE_RECURSE "${TREE}/CMakeFiles")
  endif()
endif()

# The generator's own program, which CMake looks for before the project can say anything: the
# generator that the environment names, or the one the tree was made with, or CMake's default.
set(generator "$ENV{CMAKE_GENERATOR}")
if(NOT generator AND EXISTS "${cache}")
  file(STRINGS "${cache}" generator REGEX "^CMAKE_GENERATOR:INTERNAL=")
  string(REGEX REPLACE "^[^=]*=" "" generator "${generator}")
endif()
if(NOT generator AND NOT CMAKE_HOST_WIN32)
  set(generator "Unix Makefiles")
endif()
set(tool)
if(EXISTS "${cache}")
  file(STRINGS "${cache}" tool REGEX "^CMAKE_MAKE_PROGRAM:FILEPATH=")
  string(REGEX REPLACE "^[^=]*=" "" tool "${tool}")
endif()
if(EXISTS "${tool}")
elseif(generator STREQUAL "Unix Makefiles")
  find_program(tool NAMES gmake make NO_CACHE)
  set(needed "make (Debian: apt-get install make)")
elseif(generator MATCHES "^Ninja")
  find_program(tool NAMES ninja-build ninja samu NO_CACHE)
  set(needed "ninja, which the ${generator} generator runs (Debian: apt-get install ninja-build)")
else()
  set(tool "${generator}")
endif()
if(NOT tool)
  outcome("missing ${needed}")
  return()
endif()

set(log "${TREE}/run.log")
file(REMOVE "${TREE}/missing" "${TREE}/refused")
execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} -B ${TREE} ${OPTIONS}
  WORKING_DIRECTORY ${SOURCE} OUTPUT_FILE ${log} ERROR_VARIABLE complaints RESULT_VARIABLE status)
file(APPEND ${log} "${complaints}")
if(NOT status EQUAL 0)
  if(EXISTS "${TREE}/missing")
    first_line("${TREE}/missing" what)
    outcome("missing ${what}")
  else()
    # The first paragraph that the configure wrote to standard error, with the next one while
    # a paragraph ends in a colon, on one line.
    string(REGEX REPLACE "\r" "" first "${complaints}")
    string(REGEX REPLACE "^[ \t\n]+" "" first "${first}")
    string(REGEX REPLACE "\n[ \t]*\n[ \t\n]*" "\n\n" first "${first}")
    string(REGEX MATCH "^([^\n]|\n[^\n])*:\n\n([^\n]|\n[^\n])*|^([^\n]|\n[^\n])*" first
      "${first}")
    string(REGEX REPLACE "[ \t\n]+" " " first "${first}")
    if(NOT first)
      set(first "CMake ended with ${status}, saying nothing")
    endif()
    outcome("unconfigured ${first}")
  endif()
  return()
endif()

separate_arguments(targets UNIX_COMMAND "${TARGETS}")
if(targets)
  set(targets --target ${targets})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --config Release --parallel ${JOBS}
  ${targets} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
file(APPEND ${log} "${out}")
if(NOT status EQUAL 0 AND EXISTS "${TREE}/refused")
  first_line("${TREE}/refused" why)
  outcome("refused ${why}")
elseif(NOT status EQUAL 0)
  message(NOTICE "${out}")
  outcome(failed)
else()
  # For the next run's announcement (scripts/commands.sh): when and where these were built.
  string(REPLACE ";" "+" built "${TARGETS}")
  string(REPLACE " " "+" built "${built}")
  if(NOT built)
    set(built all)
  endif()
  file(WRITE "${TREE}/run/built-${built}" "${SOURCE}\n")
  set(made)
  if(PACKAGES AND EXISTS "${listed}")
    file(STRINGS "${listed}" made)
    list(REMOVE_DUPLICATES made)
    list(FILTER made EXCLUDE REGEX "\\.tar\\.gz$")
    file(STRINGS "${listed}" tarballs REGEX "\\.tar\\.gz$")
    list(APPEND made ${tarballs})
  endif()
  list(JOIN made "\n" made)
  if(made)
    set(made "\n${made}")
  endif()
  outcome("built${made}")
endif()
