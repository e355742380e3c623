# What ./run reads from a configured tree, in its folder run/, for facts that CMake gives in no
# other way: each program's path in the Release configuration, whatever the generator's layout,
# programs/NAME for the programs and `bench` for the benchmarks' driver; and `generated`, which
# each configure removes as it starts (the top CMakeLists.txt) and makes as it generates, last,
# so that a configure that stopped leaves none (scripts/build.cmake). A path is never removed
# while its program is in the project, since another ./run may be reading it: the files are
# written as each configure generates them, where their bytes change, and only the paths of
# programs that are no more go.
file(GLOB made RELATIVE ${CMAKE_BINARY_DIR}/run/programs ${CMAKE_BINARY_DIR}/run/programs/*)
foreach(program IN LISTS made)
  if(NOT program IN_LIST PROGRAMS)
    file(REMOVE ${CMAKE_BINARY_DIR}/run/programs/${program})
  endif()
endforeach()
get_property(several GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(release 1)
if(several)
  set(release $<CONFIG:Release>)
endif()
foreach(program IN LISTS PROGRAMS)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/run/programs/${program}
    CONTENT "$<TARGET_FILE:${program}>\n" CONDITION ${release})
endforeach()
if(TARGET bench)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/run/bench CONTENT "$<TARGET_FILE:bench>\n"
    CONDITION ${release})
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/run/generated CONTENT "" CONDITION ${release})
