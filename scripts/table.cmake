# cmake -DQUERY=names|packed|packages|runner|facts|fault [-DTARGET=...] -P table.cmake
# cmake -DQUERY=install -DPACKAGES=P,Q,... -P table.cmake
# What the shell scripts need of cmake/targets.txt, read by the one parser, cmake/targets.cmake,
# a line each on standard output: every target's name, in the table's order; the packed ones';
# or TARGET's packages, runner (none for none), facts, or what is wrong with its row (nothing
# where nothing is). install gives apt's line for those of
# Debian's PACKAGES that dpkg does not list as installed, and nothing when none is missing.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
set(lines)
if(QUERY STREQUAL "install")
  string(REPLACE "," ";" packages "${PACKAGES}")
  list(REMOVE_ITEM packages "")
  uninstalled(lacking known ${packages})
  if(lacking)
    debian_install(lines ${lacking})
  endif()
elseif(QUERY STREQUAL "names" OR QUERY STREQUAL "packed")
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
