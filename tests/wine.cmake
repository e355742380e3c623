# A Windows leg's other fixture, run through the leg's RUNNER in the prefix that WINEPREFIX names.
# STEP start: one Wine server for the whole leg, never idle long enough to end, so that no case
# meets a server that is just ending or starting (Debian's Wine ends one as soon as its last
# program does); then the prefix booted, so that no case starts on a Wine that is still setting
# itself up. STEP end: that server ended. What the server and wineboot say goes to the log, not
# to ctest's pipe, which would keep ctest waiting for the server.
cmake_minimum_required(VERSION 3.22)
get_filename_component(folder ${RUNNER} DIRECTORY)
find_program(server wineserver HINTS ${folder} NO_CACHE)
if(NOT RUNNER OR NOT server)
  message(FATAL_ERROR "no Wine loader or server: see the leg's build")
endif()
set(log $ENV{WINEPREFIX}.log)
file(MAKE_DIRECTORY $ENV{WINEPREFIX})

# wineserver's status 2: one runs already, started by this fixture before.
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log} ERROR_FILE ${log} TIMEOUT 240
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 AND NOT (what STREQUAL "server" AND status EQUAL 2))
    message(FATAL_ERROR "${what} in $ENV{WINEPREFIX}: ${status} (log: ${log})")
  endif()
endfunction()

if(STEP STREQUAL "start")
  run(server ${server} --persistent)
  run(wineboot ${RUNNER} wineboot --init)
else()
  run("ending the server" ${server} --kill)
endif()
