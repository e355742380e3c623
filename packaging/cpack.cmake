# Read by cpack before it packs, on every road to a package (./run package, the package and
# package_source targets, cpack by hand), so that each gives the same bytes.
# - Its time is the changelog's newest entry, unless SOURCE_DATE_EPOCH is set already; the
#   .exe files' strip stamps it too.
# - A zip keeps its members' times in local time.
# - dpkg-shlibdeps looks up the libraries of the architecture that DEB_HOST_ARCH names, which
#   for a target's build is not this machine's.
# - CPack gives the folders and a .deb's members the modes that the umask leaves, so that any
#   umask but 022 would make other bytes (and a .deb that lintian refuses, under 077): it must
#   be 022. The source tarball fixes its modes itself.
# - A target's .deb needs the target's C++ runtime installed, whose libraries dpkg-shlibdeps
#   reads: without it, packing stops as a configure does for something missing.
# A package that cannot be made right here is refused in one line, which the tree keeps in
# CPACK_REFUSALS for ./run.
cmake_policy(VERSION 3.22)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_CHANGELOG_TIME})
endif()
set(ENV{TZ} UTC)
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()

# refuse(WHY...): packing refused, in the one line that WHY's pieces make.
function(refuse)
  set(why "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND why "${ARGV${i}}")
  endforeach()
  file(WRITE ${CPACK_REFUSALS} "${why}\n")
  message(FATAL_ERROR "${why}")
endfunction()

if(NOT CPACK_GENERATOR STREQUAL "External")
  if(CPACK_PACKING_REFUSED)
    refuse("${CPACK_PACKING_REFUSED}")
  endif()
  # Without dpkg's tools, looked for as each package is made, CPack would make a .deb without an
  # architecture or Depends.
  if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(shlibdeps dpkg-shlibdeps NO_CACHE)
    if(NOT shlibdeps)
      refuse("The package target makes a .deb, which needs Debian's dpkg (dpkg-shlibdeps, from"
        " dpkg-dev); elsewhere, install the programs with cmake --install")
    endif()
  endif()
  # dpkg-shlibdeps takes a target's Depends from the target's own C++ runtime, through
  # multiarch; without it, it fails in a page of errors.
  if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
    set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
    uninstalled(lacking known libstdc++6:${arch})
    if(known AND lacking)
      debian_install(install ${lacking})
      # The tree's `missing`, which ./run repeats as it does a configure's (cmake/missing.cmake).
      string(CONCAT what "${arch}'s C++ runtime, from which dpkg-shlibdeps takes its .deb's"
        " Depends (Debian: ${install})")
      get_filename_component(tree ${CPACK_REFUSALS} DIRECTORY)
      file(WRITE ${tree}/missing "${what}\n")
      message(FATAL_ERROR "Packing needs what is missing here: ${what}")
    endif()
  endif()
  if(CMAKE_HOST_UNIX)
    execute_process(COMMAND sh -c umask OUTPUT_VARIABLE umask OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT umask MATCHES "^0*22$")
      refuse("Packing needs umask 022, not ${umask}: CPack gives the package's folders the modes"
        " that the umask leaves. Run umask 022 first, or ./run package.")
    endif()
  endif()
endif()
