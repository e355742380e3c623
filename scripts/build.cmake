# cmake -DPRESET=... -DTREE=... -DWAIT=... [-DJOBS=...] [-DTARGETS=...] [-DOPTIONS=...] [-DPROGRAM=...]
#   [-DREQUIRES=...] [-DSOURCE_PACKAGE=ON] -P build.cmake
# cmake -P build.cmake: only says "old VERSION" where CMake is older than 3.22.
# Brings TREE up to date from PRESET, once no other run is configuring or building it: two runs
# that build one tree at once break each other's build. The lock is the system's, so it goes with
# the process that holds it, however that ends; the wait for it ends after WAIT seconds. TREE is
# configured when no configure of this script's has succeeded in it yet (TREE/run.options holds
# the OPTIONS of the last one), when OPTIONS are given and differ from those, when the tree lacks
# REQUIRES, a file that its configure with OPTIONS makes, or when the tree was
# made for another folder (copied or moved), whose own files are then made afresh, never the
# other folder's. Then `cmake --build` alone decides what to build (TARGETS, or all), and
# configures again by itself where a file that the configure read has changed. SOURCE_PACKAGE
# then makes the source tarball, by running cpack on CPackSourceConfig.cmake itself: the rule of
# CMake's package_source target leaves the tree's path unquoted. What was said goes
# to TREE/run.log. The build runs JOBS jobs at once, by default as many as the machine has cores. Nothing is printed when all went well; else one line, the first word saying what:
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
set(stamp "${TREE}/run.options")
if(EXISTS "${TREE}/run/tree")
  file(READ "${TREE}/run/tree" made)
  if(NOT made STREQUAL "${TREE}\n")
    file(REMOVE "${TREE}/CMakeCache.txt" "${stamp}")
    file(REMOVE_RECURSE "${TREE}/CMakeFiles" "${TREE}/run")
  endif()
endif()
set(last "")
if(EXISTS "${stamp}")
  file(READ "${stamp}" last)
endif()
set(configured "")
if(NOT EXISTS "${stamp}" OR (OPTIONS AND NOT last STREQUAL OPTIONS)
   OR (REQUIRES AND NOT EXISTS "${TREE}/${REQUIRES}"))
  file(REMOVE "${stamp}" "${TREE}/refused")
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} -B "${TREE}" ${OPTIONS}
    WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE configured ERROR_VARIABLE configured
    RESULT_VARIABLE status)
  file(WRITE "${log}" "${configured}")
  if(EXISTS "${TREE}/missing")
    first_line("${TREE}/missing" what)
    outcome("missing ${what}")
    return()
  elseif(NOT status EQUAL 0)
    outcome(unconfigured)
    return()
  endif()
  file(WRITE "${stamp}" "${OPTIONS}")
endif()
if(PROGRAM AND NOT EXISTS "${TREE}/run/programs/${PROGRAM}")
  outcome(unknown)
  return()
endif()

file(REMOVE "${TREE}/refused" "${TREE}/missing")
if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
separate_arguments(targets UNIX_COMMAND "${TARGETS}")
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
file(WRITE "${log}" "${configured}${said}")
if(NOT status EQUAL 0 AND EXISTS "${TREE}/refused")
  first_line("${TREE}/refused" why)
  outcome("refused ${why}")
elseif(NOT status EQUAL 0 AND EXISTS "${TREE}/missing")
  first_line("${TREE}/missing" what)
  outcome("missing ${what}")
elseif(NOT status EQUAL 0)
  message(NOTICE "${said}")
  outcome(failed)
endif()
