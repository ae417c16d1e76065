# Run by ctest before it runs a tree's tests (through a directory's
# TEST_INCLUDE_FILES): one ctest test per GoogleTest suite of a test program,
# each running the program once with a filter for its suite. Sanitized
# programs cost a third of a second or more just to start and exit (the
# loader's relocations, the sanitizer's set-up, the leak scan), which per test
# was more than the tests' own time.
# Expects EXE, LIST_FILE, WORKING_DIR, PROPERTIES (a ;-list of name value
# pairs given to every suite, TIMEOUT scaled by the suite's test count) and
# TEST_LIST (a variable that receives the suites' names).
if(NOT EXISTS "${EXE}")
  add_test("${EXE}_NOT_BUILT" "${EXE}")
  return()
endif()
if(NOT EXISTS "${LIST_FILE}" OR "${EXE}" IS_NEWER_THAN "${LIST_FILE}")
  execute_process(COMMAND "${EXE}" --gtest_list_tests WORKING_DIRECTORY "${WORKING_DIR}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(counts "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND suite AND NOT line MATCHES "^  DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  set(text "")
  set(names "")
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0)
      continue()
    endif()
    set(name "${suite}.*")
    list(APPEND names "${name}")
    string(APPEND text "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
    # Larger suites first, for want of timings in a fresh tree.
    string(APPEND text "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
                       " COST ${count_${suite}}")
    set(key "")
    foreach(item IN LISTS PROPERTIES)
      if(NOT key)
        set(key "${item}")
        continue()
      endif()
      if(key STREQUAL "TIMEOUT")
        math(EXPR item "${item} * ${count_${suite}}")
      endif()
      string(APPEND text " ${key} [==[${item}]==]")
      set(key "")
    endforeach()
    string(APPEND text ")\n")
  endforeach()
  string(APPEND text "set(${TEST_LIST} [==[${names}]==])\n")
  file(WRITE "${LIST_FILE}" "${text}")
endif()
include("${LIST_FILE}")
