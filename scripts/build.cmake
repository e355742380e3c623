# cmake -DSOURCE=... -DPRESET=... -DTREE=... -DJOBS=... -DWAIT=... [-DTARGETS=...] [-DOPTIONS=...]
#   -P build.cmake
# Configures TREE from PRESET (with OPTIONS) and builds it (only TARGETS, when given), with all
# that they print in TREE/run.log, once no other run is configuring or building TREE: two runs
# that configured one tree together broke each other's build. The lock is the system's, and so
# it goes with the process that holds it, however that ends; the wait for it ends after WAIT
# seconds. A script has no exit status to give but CMake's error, so it prints the outcome
# instead: "built", "failed" (the log tells why), or what it waited for.
cmake_minimum_required(VERSION 3.22)
file(MAKE_DIRECTORY "${TREE}")
file(LOCK "${TREE}" DIRECTORY TIMEOUT ${WAIT} RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo
    "waited ${WAIT} s for another run to finish configuring and building ${TREE}")
  return()
endif()

set(log "${TREE}/run.log")
execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} -B ${TREE} ${OPTIONS}
  WORKING_DIRECTORY ${SOURCE} OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE status)
if(status EQUAL 0)
  separate_arguments(targets UNIX_COMMAND "${TARGETS}")
  if(targets)
    set(targets --target ${targets})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --parallel ${JOBS} ${targets}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  file(APPEND ${log} "${out}")
endif()
if(status EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo built)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo failed)
endif()
