# stop_missing(WHAT...): stops a configure that lacks what this machine can install, WHAT (its
# pieces joined) naming it and its Debian package. It leaves WHAT in the build folder's file
# `missing` too, which ./run and a leg's fixture repeat in one line (./run then ends with status
# 1); the top CMakeLists.txt removes the file as each configure starts.
function(stop_missing)
  # Each piece as it stands: through ${ARGN}, a semicolon in one would split it.
  set(what "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND what "${ARGV${i}}")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/missing "${what}\n")
  message(FATAL_ERROR "This build needs what is missing here: ${what}")
endfunction()
