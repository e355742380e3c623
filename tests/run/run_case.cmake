# One row of ./run's table (tests/run/CMakeLists.txt), run by ctest: runs ./run with ARGS and
# ENV, from the folder of the tree that it belongs to, with no standard input, and says how it
# went wrong when its status is not STATUS, its standard error not LINES lines (- for any number)
# with the last matching ERR, or its standard output does not match OUT. Those patterns write a
# line feed as \n, and in OUT @tandem@ stands for what TANDEM, the running tree's tandem, writes.
# The row works in a folder of its own, WORK and a random suffix, made afresh for each run of it
# and removed after, so that two runs of one tree at once keep apart. Each folder that a row makes
# stands beside its lock, FOLDER.lock, which the row holds until it ends, however it ends
# (file(LOCK), which goes with the process): a row first removes, beside its own, each folder
# whose lock no process holds, and any without a lock, which the lock, made before its folder and
# removed after it, shows to be left over. So what a killed row left goes with the next row, and
# a live row's folder stays. Nothing that a row starts outlives it: its command runs in its
# process group, or in a group of its own with its interrupter (INTERRUPT), which sees to it.
# Nothing of a row's lies outside the build tree but the folder of its tools (BARE), which is the
# user's own. The row:
# - COPY runs a copy of the tree made in WORK (its files less build folders, git's and the
#   build's), in the folder FOLDER (in which HASH, COLON, BACKSLASH, PIPE, DOLLAR, LT, GT, QUOTE,
#   TAB and SEMICOLON stand for their signs); NOSUITE empties its tests/CMakeLists.txt, for a row
#   that needs the programs alone, so that no build of the copy builds the suite too. Without
#   COPY, the row runs the source's own ./run, and so must not build;
# - BEFORE is CMake code run in the copy before the row's command, with `tree` its folder:
#   step(STATUS [ENV ...] ARGS ...) runs ./run there and fails the row where its status is not
#   STATUS, and edit(FILE FROM TO) changes a text in one of its files; AFTER is code run after
#   it, whose check(CONDITION... WHY) fails the row, saying WHY, where the condition does not
#   hold;
# - MOVED copies the tree, as BEFORE left it, elsewhere and runs the row in the new copy, and
#   fails where the first copy's files changed; READONLY runs it with the copy on a read-only
#   filesystem, and HIDE with each of the programs it names made unusable, both in a mount
#   namespace of its own (which needs root); ROOT says that BEFORE needs root;
# - BARE gives the run a PATH of only the POSIX tools that ./run needs, bash among them unless
#   NOBASH, and TOOLS, each NAME or NAME=PROGRAM, for PROGRAM under another name;
# - SH starts it with sh, LINK through a symbolic link, TTY at a terminal (script's), whose
#   output is then the row's standard output;
# - FULL gives it /dev/full as standard error, where every write fails;
# - INTERRUPT sends its process group SIGINT after that many seconds, as Ctrl-C does, through
#   INTERRUPTER (interrupt.cpp);
# - NEEDS names programs that the row needs on the PATH, without which it says that it is
#   skipped. So does a row where bash is missing (but for NOBASH), one that builds (COPY) where
#   COMPILER, the compiler that the suite was built with, is missing, one that PACKS where
#   WORK's path holds a bracket, in which CPack loses a package's files, and one that needs a
#   mount namespace (READONLY, HIDE) or root (ROOT) where it cannot have it. Each says it in one
#   line, "skipped: needs WHAT: why", whose WHAT ./run test's verdict names.
cmake_minimum_required(VERSION 3.22)
if(NOT NOBASH)
  list(APPEND NEEDS bash)
endif()
foreach(program IN LISTS NEEDS)
  # find_program looks no further where the variable holds a path, the last program's.
  unset(found)
  find_program(found ${program} NO_CACHE)
  if(NOT found)
    message("skipped: needs ${program}: the row runs it, and it is not on the PATH")
    return()
  endif()
endforeach()
if(PACKS AND WORK MATCHES "[][]")
  message("skipped: needs a folder without a bracket: the row packs, and CPack loses files there")
  return()
endif()
if(COPY AND NOT EXISTS "${COMPILER}")
  message("skipped: needs ${COMPILER}: the row builds with the suite's compiler")
  return()
endif()
if(ROOT)
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT user STREQUAL "0")
    message("skipped: needs root: the row makes its files another user's")
    return()
  endif()
endif()
if(READONLY OR HIDE)
  execute_process(COMMAND unshare -m true RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message("skipped: needs root: the row needs a mount namespace of its own (unshare -m)")
    return()
  endif()
endif()

# FOLDER, made afresh beside its lock, once what ended rows left beside it (their names match
# PATTERN) is gone. One row at a time does so, so that no two remove one folder at once and no
# row takes another's lock before it is held. The glob takes the folder's own path as it stands:
# each bracket, star and question mark in it is put in a bracket of its own.
function(make_folder folder pattern)
  get_filename_component(parent ${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(LOCK ${parent}/run_case.sweeping GUARD FUNCTION)
  string(REGEX REPLACE "([][*?])" "[\\1]" literal "${parent}")
  file(GLOB entries LIST_DIRECTORIES true "${literal}/${pattern}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "\\.lock$")
      file(LOCK ${entry} GUARD FUNCTION TIMEOUT 0 RESULT_VARIABLE held)
      if(held EQUAL 0)
        string(REGEX REPLACE "\\.lock$" "" left ${entry})
        file(REMOVE_RECURSE ${left} ${entry})
      endif()
    elseif(IS_DIRECTORY ${entry} AND NOT EXISTS ${entry}.lock)
      file(REMOVE_RECURSE ${entry})
    endif()
  endforeach()
  file(LOCK ${folder}.lock GUARD PROCESS)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
endfunction()

string(RANDOM LENGTH 8 unique)
set(WORK ${WORK}.${unique})
make_folder(${WORK} "*")

# The row's commands run from their tree's folder, which they are given as an argument, as it
# stands: CMake would turn a backslash in a program's path into a slash.
set(from sh -c [[cd "$0" && exec "$@"]])

# step(STATUS [ENV ...] ARGS ...): ./run in the copy, which must end with STATUS.
function(step status)
  cmake_parse_arguments(PARSE_ARGV 1 step "" "" "ENV;ARGS")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${step_ENV} ${from} "${tree}" ./run ${step_ARGS}
    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE ended TIMEOUT 240)
  if(NOT ended STREQUAL status)
    message(FATAL_ERROR "The row failed: its step ./run ${step_ARGS} ended with ${ended}, not "
      "${status}: ${err}")
  endif()
endfunction()

# edit(FILE FROM TO): the copy's FILE with FROM, which it must hold, as TO.
function(edit file from to)
  file(READ "${tree}/${file}" text)
  string(FIND "${text}" "${from}" at)
  if(at LESS 0)
    message(FATAL_ERROR "The row failed: ${file} does not hold '${from}'")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE "${tree}/${file}" "${text}")
endfunction()

# check(CONDITION... WHY), in AFTER: what is wrong where the condition does not hold.
macro(check)
  set(condition ${ARGN})
  list(POP_BACK condition why)
  if(NOT (${condition}))
    list(APPEND wrong "${why}")
  endif()
endmacro()

set(tree "${SOURCE}")
if(COPY)
  set(tree ${WORK}/copy)
  # Not a glob, which would take the brackets of SOURCE's path for its own.
  file(COPY ${SOURCE}/ DESTINATION ${tree} PATTERN build EXCLUDE PATTERN .git EXCLUDE)
  if(NOSUITE)
    file(WRITE ${tree}/tests/CMakeLists.txt "")
  endif()
  if(FOLDER)
    string(REPLACE "SEMICOLON" ";" FOLDER "${FOLDER}")
    foreach(sign "HASH=#" "COLON=:" "BACKSLASH=\\" "PIPE=|" "DOLLAR=$" "LT=<" "GT=>" "QUOTE=\""
        "TAB=\t")
      string(REGEX REPLACE "=.*" "" word "${sign}")
      string(REGEX REPLACE "^[A-Z]+=" "" sign "${sign}")
      string(REPLACE "${word}" "${sign}" FOLDER "${FOLDER}")
    endforeach()
    execute_process(COMMAND mv ${tree} "${WORK}/${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
    set(tree "${WORK}/${FOLDER}")
  endif()
endif()
if(BEFORE)
  include(${BEFORE})
endif()
# What a copy holds, a path a line, and what of it changed since the file `marker`.
function(listing folder out)
  execute_process(COMMAND find . WORKING_DIRECTORY "${folder}" OUTPUT_VARIABLE files)
  execute_process(COMMAND find . -newer ${WORK}/marker WORKING_DIRECTORY "${folder}"
    OUTPUT_VARIABLE changed)
  set(${out} "${files}${changed}" PARENT_SCOPE)
endfunction()
set(first "${tree}")
if(MOVED)
  file(COPY "${tree}/" DESTINATION ${WORK}/moved)
  set(tree ${WORK}/moved)
  file(TOUCH ${WORK}/marker)
  listing("${first}" before)
endif()

# The PATH's folder is the user's own under the system's temporary folder, since a make called
# from a folder whose path holds a blank (as WORK's may) fails to call itself again.
set(bin)
if(BARE)
  set(temporary /tmp)
  if(DEFINED ENV{TMPDIR})
    set(temporary $ENV{TMPDIR})
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(bin ${temporary}/run_case-${user}/bin.${unique})
  make_folder(${bin} "bin.*")
  set(tools sh env dirname readlink grep awk sed tr cat mkdir rm find head cut nproc)
  if(NOT NOBASH)
    list(APPEND tools bash)
  endif()
  foreach(tool ${tools} ${TOOLS})
    string(REGEX REPLACE "=.*" "" name ${tool})
    string(REGEX REPLACE ".*=" "" program ${tool})
    unset(path)
    find_program(path ${program} NO_CACHE)
    if(path)
      file(CREATE_LINK ${path} ${bin}/${name} SYMBOLIC)
    endif()
  endforeach()
  list(APPEND ENV PATH=${bin})
endif()

set(folder "${tree}")
set(run ./run)
if(LINK)
  file(CREATE_LINK "${tree}/run" ${WORK}/run SYMBOLIC)
  set(folder ${WORK})
endif()
if(SH)
  set(run sh ./run)
endif()
set(command ${CMAKE_COMMAND} -E env ${ENV})
if(INTERRUPT)
  list(APPEND command ${INTERRUPTER} ${INTERRUPT})
endif()
list(APPEND command ${from} "${folder}" ${run} ${ARGS})
if(TTY)
  set(line "")
  foreach(word IN LISTS command)
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND line " '${word}'")
  endforeach()
  set(command script -qec "${line}" /dev/null)
endif()
# Each program that HIDE names, where the PATH finds it, is covered by an empty file, which
# cannot be run: as if it were not installed, by whatever path it is reached. The mounts' shell
# is given the tree as $0 and the empty file as $1.
set(mounts "")
foreach(program IN LISTS HIDE)
  unset(path)
  find_program(path ${program} NO_CACHE)
  if(path)
    string(APPEND mounts "mount --bind \"$1\" '${path}' && ")
  endif()
endforeach()
if(READONLY)
  string(APPEND mounts [[mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && ]])
endif()
if(mounts)
  file(TOUCH ${WORK}/hidden)
  set(command unshare -m sh -c "${mounts}shift && exec \"\$@\"" "${tree}" ${WORK}/hidden
    ${command})
endif()

set(errors ERROR_VARIABLE err)
if(FULL)
  set(errors ERROR_FILE /dev/full)
endif()
execute_process(COMMAND ${command} INPUT_FILE /dev/null OUTPUT_VARIABLE out ${errors}
  RESULT_VARIABLE status TIMEOUT 240)
if(bin)
  file(REMOVE_RECURSE ${bin} ${bin}.lock)
endif()
set(wrong "")
if(MOVED)
  listing("${first}" after)
  if(NOT after STREQUAL before)
    list(APPEND wrong "the first copy's files changed")
  endif()
endif()
string(REPLACE "\\n" "\n" OUT "${OUT}")
if(OUT MATCHES "@tandem@")
  execute_process(COMMAND ${TANDEM} OUTPUT_VARIABLE tandem COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "([][()*+?.^$|\\])" "\\\\\\1" tandem "${tandem}")
  string(REPLACE "@tandem@" "${tandem}" OUT "${OUT}")
endif()
string(REPLACE "\\n" "\n" ERR "${ERR}")
string(REGEX MATCHALL "\n" feeds "${err}")
list(LENGTH feeds lines)
string(REGEX REPLACE "\n$" "" last "${err}")
string(REGEX REPLACE ".*\n" "" last "${last}")
if(NOT status STREQUAL STATUS)
  list(APPEND wrong "status ${status}, not ${STATUS}")
endif()
if(LINES STREQUAL "-" AND NOT last MATCHES "${ERR}")
  list(APPEND wrong "standard error not ending in a line that matches '${ERR}'")
elseif(NOT LINES STREQUAL "-" AND (NOT lines EQUAL LINES OR NOT last MATCHES "${ERR}"))
  list(APPEND wrong "standard error not ${LINES} lines ending in one that matches '${ERR}'")
endif()
if(NOT out MATCHES "${OUT}")
  list(APPEND wrong "standard output does not match '${OUT}'")
endif()
if(AFTER)
  include(${AFTER})
endif()
file(REMOVE_RECURSE ${WORK} ${WORK}.lock)
if(wrong)
  list(JOIN wrong "; " wrong)
  list(JOIN command " " shown)
  message(NOTICE "${shown}: ${wrong}\nIts standard output:\n${out}\nIts standard error:\n${err}")
  message(FATAL_ERROR "The row failed.")
endif()
