# cmake -DPRESET=... -DTREE=... -DWAIT=... [-DJOBS=...] [-DCONFIGURE=ON] [-DOPTIONS=...]
#   [-DPROGRAM=... | -DTARGETS=...] [-DSOURCE_PACKAGE=ON] -P build.cmake
# cmake -P build.cmake: only says "old VERSION" where CMake is older than 3.22.
#
# Brings TREE up to date from PRESET, once no other run is configuring or building it: two runs
# that build one tree at once break each other's build. The lock is the system's, so it goes with
# the process that holds it, however that ends; the wait for it ends after WAIT seconds.
#
# What this keeps of its own is only what a configure makes: CMake's cache is the tree's record,
# and every fact this reads (the project's one-line reasons, the programs' paths in run/) is made
# afresh by each configure, or by the build that it follows. So the tree is configured
# - with CONFIGURE, always, with OPTIONS (./run test, ./run package and the legs, for which a
#   configure costs little beside their work, and which so see what was installed meanwhile);
# - where the cache holds no tree (none yet, or a removed or emptied CMakeCache.txt), or where no
#   configure has ended since one began (each removes run/generated first and makes it last,
#   so a failed one leaves none), or where PROGRAM is not among run/programs, which a program
#   just added to the project is not yet;
# - afresh where the cache was made for another folder (a copied or moved tree), whose files are
#   then made anew, never the other folder's. Folders are compared as real paths, so that the
#   same folder reached through a symbolic link is the same tree.
# A first configure takes PRESET's settings; a later one keeps every entry of the cache, a
# user's own included. Then `cmake --build` decides what to build (PROGRAM, TARGETS, or all),
# and configures again by itself where a file that the configure read has changed.
# SOURCE_PACKAGE then makes the source tarball, by running cpack on CPackSourceConfig.cmake
# itself: the rule of CMake's package_source target leaves the tree's path unquoted.
#
# What was said goes to TREE/run.log. The build runs JOBS jobs at once, by default as many as the
# machine has cores. Nothing is printed when all went well; else one line, the first word saying
# what:
#   old VERSION      this CMake is older than 3.22
#   waited           another run held the lock for WAIT seconds
#   missing WHAT     the project or a toolchain file named something this machine lacks
#   unconfigured     the configure stopped for another reason
#   unknown          PROGRAM is no program of this tree
#   refused WHY      packing refused, in the project's line
#   failed           the build failed, whose output this prints first on standard error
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

get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
file(MAKE_DIRECTORY "${TREE}")
file(LOCK "${TREE}" DIRECTORY TIMEOUT ${WAIT} RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  outcome(waited)
  return()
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

# The configure, and what it said; false, with the outcome given, where it stopped.
function(configure out)
  if(made)
    set(from -S "${source}")
  else()
    set(from --preset ${PRESET})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${from} -B "${TREE}" ${OPTIONS}
    WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE said ERROR_VARIABLE said
    RESULT_VARIABLE status)
  string(APPEND configured "${said}")
  set(configured "${configured}" PARENT_SCOPE)
  file(WRITE "${log}" "${configured}")
  set(${out} OFF PARENT_SCOPE)
  if(EXISTS "${TREE}/missing")
    first_line("${TREE}/missing" what)
    outcome("missing ${what}")
  elseif(NOT status EQUAL 0)
    outcome(unconfigured)
  else()
    set(${out} ON PARENT_SCOPE)
    set(made ON PARENT_SCOPE)
  endif()
endfunction()

set(configured "")
if(CONFIGURE OR NOT made OR NOT EXISTS "${generated}"
   OR (PROGRAM AND NOT EXISTS "${facts}/${PROGRAM}"))
  configure(ok)
  if(NOT ok)
    return()
  endif()
endif()
if(PROGRAM AND NOT EXISTS "${facts}/${PROGRAM}")
  outcome(unknown)
  return()
endif()

file(REMOVE "${TREE}/refused" "${TREE}/missing")
if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
separate_arguments(targets UNIX_COMMAND "${PROGRAM} ${TARGETS}")
if(targets)
  set(targets --target ${targets})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${TREE}" --config Release --parallel ${JOBS}
  ${targets} OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
if(status EQUAL 0 AND SOURCE_PACKAGE)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config CPackSourceConfig.cmake
    WORKING_DIRECTORY "${TREE}" OUTPUT_VARIABLE packed ERROR_VARIABLE packed
    RESULT_VARIABLE status)
  string(APPEND said "${packed}")
endif()
string(APPEND configured "${said}")
file(WRITE "${log}" "${configured}")
if(status EQUAL 0)
  return()
elseif(EXISTS "${TREE}/refused")
  first_line("${TREE}/refused" why)
  outcome("refused ${why}")
  return()
elseif(EXISTS "${TREE}/missing")
  first_line("${TREE}/missing" what)
  outcome("missing ${what}")
  return()
elseif(NOT EXISTS "${generated}")
  # The build configured the tree again, and that configure stopped.
  outcome(unconfigured)
  return()
elseif(PROGRAM AND NOT EXISTS "${facts}/${PROGRAM}")
  # The build configured the tree again, and the program is no more.
  outcome(unknown)
  return()
endif()
# A tool that the build runs may have gone since the tree was configured (make, the compiler):
# the configure looks for them again, and names what is missing.
configure(ok)
if(ok)
  message(NOTICE "${said}")
  outcome(failed)
endif()
