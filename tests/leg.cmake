# A leg's fixture, run by ctest from the tree that runs the leg: configures TARGET's tree, TREE,
# from the target's preset and builds it (scripts/build.cmake, under the tree's lock), with
# warnings as errors or not as the running tree has them; then runs the target's tandem once,
# through the runner, so that a leg whose runtime is missing stops here and not in each case.
# NEEDS, when set, says what the leg lacks, and stops it first; each stop is one line
# (stop.cmake).
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/stop.cmake)

if(NEEDS)
  stop("${NEEDS}")
endif()
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DPRESET=${TARGET} -DTREE=${TREE}
  -DJOBS=3 -DWAIT=120 -DOPTIONS=-DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNINGS_AS_ERRORS}
  -P ${source}/scripts/build.cmake
  OUTPUT_VARIABLE outcome OUTPUT_STRIP_TRAILING_WHITESPACE)
if(outcome STREQUAL "failed" AND EXISTS ${TREE}/missing)
  file(STRINGS ${TREE}/missing what)
  stop("needs what is missing here: ${what}")
elseif(outcome STREQUAL "failed")
  file(READ ${TREE}/run.log log)
  message(NOTICE "${log}")
  stop("did not build (log: ${TREE}/run.log)")
elseif(NOT outcome STREQUAL "built")
  stop("${outcome}")
endif()

# execute_process drops the \r of each \r\n that a Windows program writes.
set(tandem ${TREE}/tandem/tandem)
if(DEFINED ENV{TEST_WINDOWS})
  string(APPEND tandem .exe)
endif()
separate_arguments(runner UNIX_COMMAND "$ENV{TEST_RUNNER}")
execute_process(COMMAND ${runner} ${tandem} INPUT_FILE /dev/null TIMEOUT 60
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status STREQUAL "0" OR NOT out STREQUAL "0\n1\n4\n9\nHello world!\n")
  string(REGEX REPLACE "\n.*" "" err "${err}")
  string(REPLACE "\n" "\\n" out "${out}")
  stop("cannot run its programs here: its tandem ended with status ${status}, writing '${out}' and saying '${err}'; they need their runtime (Debian: ${RUNTIME})")
endif()
