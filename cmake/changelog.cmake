# changelog_time(FILE OUT): the time of FILE's newest entry, a Debian changelog's, in seconds
# since 1970 (UTC), read here rather than by dpkg-parsechangelog, which not every system has: the
# packages' time, so that the same tree gives the same bytes anywhere and on any day. A trailer
# line that does not read as Debian's date format stops the configure.
function(changelog_time file out)
  file(STRINGS ${file} trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$"
     OR NOT CMAKE_MATCH_2 IN_LIST months)
    message(FATAL_ERROR "${file}: its newest entry's trailer line has no date in Debian's form ('Sun, 20 Dec 2026 12:00:00 +0000'): ${trailer}")
  endif()
  set(d ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} m)
  math(EXPR m "${m} + 1")
  set(y ${CMAKE_MATCH_3})
  # Days since 1970-01-01 of the civil date, by the usual count in 400-year eras from March.
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR mp "${m} + 9")
  else()
    math(EXPR mp "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR zone "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
  if(CMAKE_MATCH_7 STREQUAL "+")
    math(EXPR zone "-${zone}")
  endif()
  math(EXPR time "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} + ${zone}")
  set(${out} ${time} PARENT_SCOPE)
endfunction()
