# A Windows leg's other fixture, run through the leg's runner (TEST_RUNNER) in the prefix that
# WINEPREFIX names. STEP start: one Wine server for the whole leg, so that no case meets a server
# that is just ending or starting (Debian's Wine ends one as soon as its last program does); it
# ends by itself once no program has used it for 20 minutes, should STEP end never come (an
# interrupted run); then the prefix booted, so that no case starts on a Wine that is still
# setting itself up. STEP end: that server ended. What the server and wineboot say goes to the
# log, not to ctest's pipe, which would keep ctest waiting for the server. NEEDS, when set, says
# what the leg lacks; each stop is one line (stop.cmake).
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/stop.cmake)

if(NEEDS)
  stop("${NEEDS}")
endif()
set(runner $ENV{TEST_RUNNER})
get_filename_component(folder ${runner} DIRECTORY)
find_program(server wineserver HINTS ${folder} NO_CACHE)
if(NOT server)
  stop("has no wineserver beside ${runner}")
endif()
set(log $ENV{WINEPREFIX}.log)
file(MAKE_DIRECTORY $ENV{WINEPREFIX})

# wineserver's status 2: one runs already, started by this fixture before.
macro(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log} ERROR_FILE ${log} TIMEOUT 240
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 AND NOT ("${what}" STREQUAL "server" AND status EQUAL 2))
    stop("could not start or end Wine: ${what} in $ENV{WINEPREFIX} ended with ${status} (log: ${log})")
  endif()
endmacro()

if(STEP STREQUAL "start")
  run(server ${server} --persistent=1200)
  run(wineboot ${runner} wineboot --init)
else()
  run("ending the server" ${server} --kill)
endif()
