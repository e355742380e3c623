# preset_faults(OUT TARGET...), for a leg's fixture (leg.cmake): what is wrong with each TARGET's
# presets, in CMakePresets.json, and toolchain file, as one line into OUT, empty where nothing
# is: each target has a configure preset of its name that inherits `target`, a build preset of
# its name, and cmake/TARGET.cmake.
# Run as a script by the case Legs.PresetsFollowTheTable: fails, naming each, where the presets
# and the table of targets (cmake/targets.txt) disagree, both ways: a preset that inherits
# `target` without a row in the table is wrong too. With TARGET, by ./run test-on, before it
# builds anything: prints TARGET's faults in one line, or nothing.
cmake_minimum_required(VERSION 3.22)
get_filename_component(presets_source ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
include(${presets_source}/cmake/targets.cmake)

# Sets `configure` and `build`, the names of the configure and build presets, and `targeted`,
# those of the configure presets that inherit `target`.
macro(read_presets)
  file(READ ${presets_source}/CMakePresets.json presets)
  set(targeted)
  foreach(kind configure build)
    set(${kind})
    string(JSON count LENGTH "${presets}" ${kind}Presets)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${presets}" ${kind}Presets ${i} name)
      string(JSON inherits ERROR_VARIABLE none GET "${presets}" ${kind}Presets ${i} inherits)
      list(APPEND ${kind} ${name})
      if(kind STREQUAL "configure" AND inherits STREQUAL "target")
        list(APPEND targeted ${name})
      endif()
    endforeach()
  endforeach()
endmacro()

function(preset_faults out)
  read_presets()
  set(wrong)
  foreach(target IN LISTS ARGN)
    if(NOT target IN_LIST targeted)
      list(APPEND wrong "${target} has no configure preset that inherits target")
    endif()
    if(NOT target IN_LIST build)
      list(APPEND wrong "${target} has no build preset")
    endif()
    if(NOT EXISTS ${presets_source}/cmake/${target}.cmake)
      list(APPEND wrong "${target} has no toolchain file, cmake/${target}.cmake")
    endif()
  endforeach()
  list(JOIN wrong "; " wrong)
  set(${out} "${wrong}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED TARGET)
  preset_faults(wrong ${TARGET})
  if(wrong)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${wrong}")
  endif()
elseif(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  target_names(targets)
  preset_faults(wrong ${targets})
  read_presets()
  foreach(name IN LISTS targeted)
    if(NOT name IN_LIST targets)
      string(APPEND wrong "; the preset ${name} inherits target, and has no row")
    endif()
  endforeach()
  string(REGEX REPLACE "^; " "" wrong "${wrong}")
  if(wrong)
    message(FATAL_ERROR "CMakePresets.json and cmake/targets.txt disagree: ${wrong}")
  endif()
endif()
