# The source tarball, as CPack's External generator runs it for `package_source`: in a git
# checkout the tree as committed (git makes it), elsewhere, as in an unpacked tarball, the tree's
# files less build/ and every CMake build folder in it. Either tree is packed the same way (names
# sorted, owner root, modes and time fixed), so the same files give the same bytes.
list(GET CPACK_SOURCE_INSTALLED_DIRECTORIES 0 tree)
set(name ${CPACK_PACKAGE_FILE_NAME})
set(stage ${CPACK_TOPLEVEL_DIRECTORY}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${name})
if(EXISTS ${tree}/.git)
  execute_process(COMMAND git -C ${tree} archive --format=tar HEAD
                  COMMAND tar -x -C ${stage}/${name}
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  file(GLOB_RECURSE caches ${tree}/*/CMakeCache.txt)
  set(skipped ${tree}/build/)
  foreach(cache IN LISTS caches)
    get_filename_component(folder ${cache} DIRECTORY)
    list(APPEND skipped ${folder}/)
  endforeach()
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${tree}/*)
  foreach(file IN LISTS files)
    foreach(folder IN LISTS skipped)
      string(FIND ${file} ${folder} at)
      if(at EQUAL 0)
        break()
      endif()
    endforeach()
    if(NOT at EQUAL 0)
      file(RELATIVE_PATH path ${tree} ${file})
      get_filename_component(folder ${stage}/${name}/${path} DIRECTORY)
      file(COPY ${file} DESTINATION ${folder})
    endif()
  endforeach()
endif()
set(time $ENV{SOURCE_DATE_EPOCH})
if(NOT time)
  string(TIMESTAMP time "%s" UTC)
endif()
set(ENV{LC_ALL} C)
execute_process(
  COMMAND tar --create --directory=${stage} --sort=name --owner=0 --group=0 --numeric-owner
          --mode=u+rwX,go=rX --mtime=@${time} --format=gnu ${name}
  COMMAND gzip -9n
  OUTPUT_FILE ${CPACK_TOPLEVEL_DIRECTORY}/${name}.tar.gz
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${CPACK_TOPLEVEL_DIRECTORY}/${name}.tar.gz)
