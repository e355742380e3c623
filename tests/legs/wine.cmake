# A Windows leg's other fixture, run through the leg's runner (TEST_RUNNER) in the prefix that
# WINEPREFIX names. STEP start: one Wine server for the whole leg, so that no case meets a server
# that is just ending or starting (Debian's Wine ends one as soon as its last program does); it
# ends by itself once no program has used it for 20 minutes, should STEP end never come (an
# interrupted run); then the prefix booted, so that no case starts on a Wine that is still
# setting itself up. STEP end: that server ended. What the server and wineboot say goes to the
# log, each step's after the last, not to ctest's pipe, which would keep ctest waiting for the
# server. Each stop is one line (fixture.cmake).
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/fixture.cmake)

if(STEP STREQUAL "start")
  file(REMOVE ${STOPPED})
  check_row()
endif()
set(runner $ENV{TEST_RUNNER})
get_filename_component(folder "${runner}" DIRECTORY)
find_program(server wineserver HINTS ${folder} NO_CACHE)
if(NOT server AND STEP STREQUAL "start")
  stop(1 "has no wineserver beside ${runner}")
elseif(NOT server)
  return()
endif()
set(log $ENV{WINEPREFIX}.log)
file(MAKE_DIRECTORY $ENV{WINEPREFIX})

# wineserver's status 2: one runs already, started by this fixture before. The server keeps the
# descriptors it is given, so it gets a file, not a pipe that execute_process would wait on.
macro(run what)
  file(APPEND ${log} "== ${what}\n")
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log}.step ERROR_FILE ${log}.step TIMEOUT 240
    RESULT_VARIABLE status)
  file(READ ${log}.step said)
  file(APPEND ${log} "${said}")
  if(NOT status EQUAL 0 AND NOT ("${what}" STREQUAL "server" AND status EQUAL 2))
    stop(125 "could not start or end Wine: ${what} in $ENV{WINEPREFIX} ended with ${status} (log: ${log})")
  endif()
endmacro()

if(STEP STREQUAL "start")
  run(server ${server} --persistent=1200)
  run(wineboot ${runner} wineboot --init)
else()
  run("ending the server" ${server} --kill)
endif()
