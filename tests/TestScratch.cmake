# The scratch directory of a test run, as a CTest fixture:
#   cmake -DMODE=setup -DSCRATCH=<dir> -P TestScratch.cmake
# makes it fresh (tmp/, home/ and runtime/, which every test gets as TMPDIR,
# HOME and XDG_RUNTIME_DIR), and
#   cmake -DMODE=check -DSCRATCH=<dir> -P TestScratch.cmake
# fails listing everything the tests left in it.
if(NOT SCRATCH)
  message(FATAL_ERROR "SCRATCH is not set")
endif()
set(parts tmp home runtime)

if(MODE STREQUAL "setup")
  file(REMOVE_RECURSE "${SCRATCH}")
  foreach(part ${parts})
    file(MAKE_DIRECTORY "${SCRATCH}/${part}")
  endforeach()
  # Qt accepts a runtime directory only when it is its user's alone.
  execute_process(COMMAND chmod 0700 "${SCRATCH}/runtime" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot make ${SCRATCH}/runtime private")
  endif()
elseif(MODE STREQUAL "check")
  set(left "")
  foreach(part ${parts})
    if(NOT IS_DIRECTORY "${SCRATCH}/${part}")
      message(FATAL_ERROR "${SCRATCH}/${part} is gone: a test removed it")
    endif()
    # Directories too, so an empty one left behind is named.
    file(GLOB_RECURSE found LIST_DIRECTORIES true "${SCRATCH}/${part}/*")
    # ThreadSanitizer's runtime makes this file as a process starts and
    # unlinks it at once: a child a test kills in between leaves it behind.
    list(FILTER found EXCLUDE REGEX "/tsan\\.rodata\\.[0-9]+$")
    list(APPEND left ${found})
  endforeach()
  if(left)
    list(SORT left)
    list(LENGTH left count)
    list(JOIN left "\n  " text)
    message(FATAL_ERROR "The tests left ${count} entries behind:\n  ${text}")
  endif()
  message(STATUS "Nothing left in ${SCRATCH}")
else()
  message(FATAL_ERROR "MODE must be setup or check, not '${MODE}'")
endif()
