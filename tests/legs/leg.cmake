# A leg's fixture, run by ctest from the tree that runs the leg: stops where the row is faulty or
# this machine lacks what it names (fixture.cmake), or where the target's presets or toolchain
# file are not there (presets.cmake); configures TARGET's tree, TREE, from the target's preset
# and builds it (scripts/build.cmake, under the tree's lock), with warnings as errors or not as
# the running tree has them, showing it in place on the terminal that RUN_TERMINAL names, where
# ./run test-on names one; then runs the target's tandem once, through the runner, which must
# write what HOST_TANDEM, this machine's, writes, so that a leg whose runtime is missing stops
# here and not in each case. RUNTIME is the row's packages after its compiler, with commas. Each
# stop is one line.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/fixture.cmake)

string(REPLACE "," ";" RUNTIME "${RUNTIME}")
file(REMOVE ${STOPPED})
check_row()
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
preset_faults(wrong ${TARGET})
if(wrong)
  stop(1 "cannot be configured: ${wrong} (CMakePresets.json, cmake/targets.txt)")
endif()
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -DPRESET=${TARGET} -DTREE=${TREE} -DJOBS=3 -DWAIT=120
  -DRUNS=run/programs/tandem -DCONFIGURE=ON
  -DOPTIONS=-DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNINGS_AS_ERRORS}
  "-DTERMINAL=$ENV{RUN_TERMINAL}" -P ${source}/scripts/build.cmake
  OUTPUT_VARIABLE outcome ERROR_VARIABLE log RESULT_VARIABLE status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(outcome MATCHES "^missing (.*)")
  stop(1 "needs what is missing here: ${CMAKE_MATCH_1}")
elseif(outcome MATCHES "^unconfigured ?(.*)")
  set(why "${CMAKE_MATCH_1}")
  if(why)
    set(why ": ${why}")
  endif()
  stop(1 "cannot be configured${why} (log: ${TREE}/run.log)")
elseif(outcome STREQUAL "failed")
  message(NOTICE "${log}")
  stop(125 "did not build (log: ${TREE}/run.log)")
elseif(outcome OR NOT status EQUAL 0)
  string(REGEX REPLACE "\n.*" "" log "${log}")
  stop(125 "did not build: scripts/build.cmake ended with ${status}, saying '${outcome}${log}'")
endif()

# execute_process drops the \r of each \r\n that a Windows program writes.
file(READ ${TREE}/run/programs/tandem tandem)
string(STRIP "${tandem}" tandem)
separate_arguments(runner UNIX_COMMAND "$ENV{TEST_RUNNER}")
execute_process(COMMAND ${runner} ${tandem} INPUT_FILE /dev/null TIMEOUT 60
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
execute_process(COMMAND ${HOST_TANDEM} INPUT_FILE /dev/null OUTPUT_VARIABLE want
  COMMAND_ERROR_IS_FATAL ANY)
if(NOT status STREQUAL "0" OR NOT out STREQUAL want)
  string(REGEX REPLACE "\n.*" "" err "${err}")
  string(REPLACE "\n" "\\n" out "${out}")
  uninstalled(runtime dpkg_knows ${RUNTIME})
  set(needs "")
  if(runtime)
    debian_install(install ${runtime})
    set(needs "; they need their runtime (Debian: ${install})")
  endif()
  stop(1 "cannot run its programs here: its tandem ended with status ${status}, writing '${out}' and saying '${err}'${needs}")
endif()
