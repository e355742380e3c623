# Read by cpack before it packs, on every road to a package (./run package, the package and
# package_source targets, cpack by hand), so that each gives the same bytes.
# - Its time is the changelog's newest entry, unless SOURCE_DATE_EPOCH is set already; the
#   .exe files' strip stamps it too.
# - A zip keeps its members' times in local time.
# - dpkg-shlibdeps looks up the libraries of the architecture that DEB_HOST_ARCH names, which
#   for a target's build is not this machine's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_CHANGELOG_TIME)
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_CHANGELOG_TIME})
endif()
set(ENV{TZ} UTC)
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
