# Read by cpack before it packs: dpkg-shlibdeps looks up the libraries of the architecture that
# DEB_HOST_ARCH names, which for a target's build is not this machine's.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
