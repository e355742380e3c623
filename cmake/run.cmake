# What ./run reads from a configured tree, in its folder run/, for facts that CMake gives in no
# other way (its cache aside): `tree`, the folder that CMake made the tree for, which a copied or
# moved tree no longer is; and each program's path in the Release configuration, whatever the
# generator's layout: programs/NAME for the programs, and `bench` for the benchmarks' driver;
# and `suite` where the tree holds the test suite, which ./run test asks for.
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/run)
file(WRITE ${CMAKE_BINARY_DIR}/run/tree "${CMAKE_BINARY_DIR}\n")
get_property(several GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(release 1)
if(several)
  set(release $<CONFIG:Release>)
endif()
foreach(program IN LISTS PROGRAMS)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/run/programs/${program}
    CONTENT "$<TARGET_FILE:${program}>\n" CONDITION ${release})
endforeach()
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  file(WRITE ${CMAKE_BINARY_DIR}/run/suite "")
endif()
if(TARGET bench)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/run/bench CONTENT "$<TARGET_FILE:bench>\n"
    CONDITION ${release})
endif()
