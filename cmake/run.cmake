# What ./run reads from a configured tree, in its folder run/, for facts that CMake gives in no
# other way: each program's path in the Release configuration, whatever the generator's layout,
# programs/NAME for the programs and `bench` for the benchmarks' driver. Each configure removes
# the folder as it starts (the top CMakeLists.txt) and makes it as it generates, last, so that a
# configure that stopped leaves none (scripts/build.cmake).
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
