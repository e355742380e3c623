# What the legs' fixtures (leg.cmake, wine.cmake) share, run by ctest with TARGET, the row's
# FAULT, PACKAGES (with commas) and RUNNER (its name), and STOPPED, a file in the leg's tree
# (none for the fixture that cleans up).
#
# stop(STATUS WHY) ends the fixture in the one line "The TARGET leg WHY", by which ctest fails it
# (FAIL_REGULAR_EXPRESSION): a script's own failure would come out wrapped. It leaves the line in
# STOPPED too, after STATUS, the status that ./run test-on then ends with: 1 for something this
# machine lacks or a configure that stops, 125 for a leg that failed to build or start.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/targets.cmake)
string(REPLACE "," ";" PACKAGES "${PACKAGES}")

macro(stop status why)
  message(NOTICE "The ${TARGET} leg ${why}")
  if(STOPPED)
    file(WRITE ${STOPPED} "${status} The ${TARGET} leg ${why}\n")
  endif()
  return()
endmacro()

# Stops the fixture where the row is faulty, or names at once everything of it that this machine
# lacks: its runner, and the packages that dpkg does not list. A runner missing although its
# package, the row's last after its compiler's, is installed is a misspelt one. Sets RUNNER_PATH.
macro(check_row)
  if(FAULT)
    stop(1 "${FAULT}")
  endif()
  set(RUNNER_PATH)
  set(lacks)
  uninstalled(packages_lacking dpkg_knows ${PACKAGES})
  if(RUNNER)
    find_program(RUNNER_PATH ${RUNNER} HINTS /usr/lib/wine NO_CACHE)
    # The runner's package is the row's last, after its compiler's: a row of one package has none.
    set(runner_package)
    list(LENGTH PACKAGES count)
    if(count GREATER 1)
      list(GET PACKAGES -1 runner_package)
    endif()
    if(RUNNER_PATH)
    elseif(NOT runner_package)
      list(APPEND lacks "its runner ${RUNNER}, whose package the row does not name after its compiler's")
    elseif(dpkg_knows AND NOT runner_package IN_LIST packages_lacking)
      list(APPEND lacks "its runner ${RUNNER}, not on the PATH although ${runner_package}, its package, is installed (is the runner's name in cmake/targets.txt right?)")
    else()
      list(APPEND lacks "its runner ${RUNNER}")
    endif()
  endif()
  if(dpkg_knows AND packages_lacking)
    list(JOIN packages_lacking ", " names)
    debian_install(install ${packages_lacking})
    list(APPEND lacks "Debian's ${names} (${install})")
  elseif(lacks AND NOT dpkg_knows)
    debian_install(install ${PACKAGES})
    list(APPEND lacks "its packages, on Debian (${install})")
  endif()
  if(lacks)
    list(JOIN lacks "; " lacks)
    stop(1 "needs what is missing here: ${lacks}")
  endif()
endmacro()
