# For the legs' fixtures: stop(WHY) ends the fixture in the one line "The TARGET leg WHY", by which
# ctest fails it (FAIL_REGULAR_EXPRESSION): a script's own failure would come out wrapped.
macro(stop why)
  message(NOTICE "The ${TARGET} leg ${why}")
  return()
endmacro()
