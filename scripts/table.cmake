# cmake -DQUERY=names|packed|packages|runner|facts [-DTARGET=...] -P table.cmake
# What the shell scripts need of cmake/targets.txt, read by the one parser, cmake/targets.cmake,
# a line each on standard output: every target's name, in the table's order; the packed ones';
# or TARGET's packages, runner (none for none) or facts.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
set(lines)
if(QUERY STREQUAL "names" OR QUERY STREQUAL "packed")
  target_names(names)
  foreach(name IN LISTS names)
    read_target(${name})
    if(QUERY STREQUAL "names" OR TARGET_PACKED STREQUAL "yes")
      list(APPEND lines ${name})
    endif()
  endforeach()
else()
  read_target(${TARGET})
  string(TOUPPER "${QUERY}" column)
  set(lines ${TARGET_${column}})
endif()
if(lines)
  list(JOIN lines "\n" text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endif()
