# One libFuzzer program per fuzz/*_fuzz.cpp of the current folder, linked
# against the given library.
function(bv_fuzzers target)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${target})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY BV_FUZZERS ${name})
  endforeach()
endfunction()

# Test programs and libraries are built as unity sources: a few files compiled
# as one translation unit parse GoogleTest's, the kits' and the standard
# library's headers and emit their inline code once per batch instead of once
# per file, which is most of what these files cost to build. The batch size bounds the compiler's
# memory: at full parallelism on the 8-core, 24 GiB machines the largest batch
# must stay well under 3 GiB. The batches are written here rather than by
# CMake's UNITY_BUILD, whose sources include the test files by absolute path:
# a fresh clone elsewhere would then miss the compiler cache for every batch.
# Libraries, optimised in full, take batches of eight (larger ones cost more
# in the optimiser than they save). Test code is optimised little or not at
# all, and there most of a batch is the inline code its files share, emitted
# once per batch: a test program's batches hold up to 32 files, spread evenly
# (one of 32 files costs 40 % less than four of eight, and under 1.2 GiB).
set(BV_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity translation unit of a library")
set(BV_TEST_UNITY_BATCH_SIZE 32 CACHE STRING "Most source files per unity translation unit of a test program")

# What a test file must do to stay unity-safe (its neighbours in a batch share
# its translation unit, so an anonymous namespace is not private any more):
# - keep its code in a namespace named after the file: `namespace
#   fx_core::rotary_test {` where it would open `namespace fx_core {`, or
#   `namespace id_test {` around everything after the includes, with an
#   anonymous namespace inside it for helpers (inner names hide a neighbour's);
# - write `using namespace` only inside that namespace;
# - specialise another namespace's template (toolkit::Persist<T>) outside it,
#   naming its own type in full;
# - declare outside it what lives elsewhere (`extern char** environ;`);
# - #undef at its end any macro it defines.
# A clash shows as a redefinition or an ambiguity when its batch compiles.
#
# bv_test_program(<target>): the settings every test program shares.
function(bv_test_program target)
  # At the end of the folder, so that test files added after this call
  # (target_sources) join the batches too.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL bv_unity_batches [[${target}]] [[_test\\.cpp$]] ON [[${BV_TEST_UNITY_BATCH_SIZE}]])")
  bv_test_warnings(${target})
  # Every test file parses GoogleTest and the same standard headers: parsed
  # once for all test programs, as every test program compiles with the same
  # flags (only their own definitions differ, which the header does not use).
  # SDL's flags define _REENTRANT, which a header must see alike everywhere;
  # glibc ignores it.
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  if(NOT TARGET bv_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/bv_test_pch.cpp CONTENT "// The test programs' shared precompiled header.\n")
    add_library(bv_test_pch OBJECT ${CMAKE_BINARY_DIR}/bv_test_pch.cpp)
    target_link_libraries(bv_test_pch PRIVATE GTest::gtest)
    bv_test_warnings(bv_test_pch)
    target_compile_definitions(bv_test_pch PRIVATE _REENTRANT)
    bv_test_code(bv_test_pch)
    target_precompile_headers(bv_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <limits> <memory> <span> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM bv_test_pch)
  bv_test_code(${target})
endfunction()

# bv_test_code(<target>): test code compiles with less optimisation than the
# libraries. Most of a test file's cost is optimising GoogleTest's macros, and
# the sanitizers' checks make it twice as dear: the sanitized tree compiles
# test code at -O0, the release tree at -O1 (header-only code is tested inside
# test files, and there it should still be optimised code, and fast). Results
# are the same at any level (no contraction, SSE arithmetic). The shared
# precompiled header is built alike. A test program is not position
# independent: it is started thousands of times, and each start of a
# position-independent one first applies most of a million relocations
# (vtables, the sanitizers' tables of globals).
function(bv_test_code target)
  if(BV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE -O1)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# bv_test_sweeps(<target> <test file>...): test files that sweep header-only
# code over millions of values. The sanitizer tree compiles them at -O1 like
# the release tree (each alone, without the shared header, which is built at
# -O0): at -O0 under the sanitizers the fast-math sweeps alone took 80 s of a
# core and the ring's two threads a minute of a two-core run.
function(bv_test_sweeps target)
  if(NOT BV_SANITIZE)
    return()
  endif()
  foreach(file IN LISTS ARGN)
    set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# bv_link_after(<target> <target or file>...): what <target> starts or loads
# when it runs (a program, a plug-in bundle, a stamp of a packaged copy),
# built before it links. add_dependencies would hold back its compiles too,
# until every one of those and all they link were built: on a cold build that
# put the program, then the window tests' compiles, at the end of the longest
# path.
function(bv_link_after target)
  foreach(item IN LISTS ARGN)
    if(TARGET ${item})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${item}>)
    else()
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${item})
    endif()
  endforeach()
endfunction()

# bv_tree_paths(<target> <NAME> <path> [<NAME> <path>...]): each path (in the
# build tree or the checkout; generator expressions allowed) given to the
# target's code as the string literal NAME, relative to the build tree, for
# test_support::in_tree() to make absolute when the test runs. Written as
# absolute paths they would differ between clones, and every batch that sees
# one would miss the compiler cache.
function(bv_tree_paths target)
  set(definitions "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    list(APPEND definitions "${name}=\"$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>\"")
  endwhile()
  target_compile_definitions(${target} PRIVATE ${definitions})
  target_link_libraries(${target} PRIVATE bv_tree_paths)
endfunction()

# bv_threaded(<target>...): test programs that start threads. Their tests
# carry the ctest label "threaded", and the target threaded_tests builds them
# all: the ThreadSanitizer tree (scripts/tsan) builds and runs just these.
function(bv_threaded)
  if(NOT TARGET threaded_tests)
    add_custom_target(threaded_tests)
  endif()
  add_dependencies(threaded_tests ${ARGN})
endfunction()

# Sanitized trees run a test program once per GoogleTest suite rather than once
# per test (see cmake/suite_tests.cmake); the release tree keeps a process per
# test.
set(BV_TESTS_PER_SUITE OFF CACHE BOOL "One ctest test per GoogleTest suite")

# bv_discover_tests(<target> [EACH_TEST] [THREADED] [PROPERTIES <name value>...]
#                   [TEST_LIST <var>]): the program's tests for ctest, found
# when ctest runs. EACH_TEST keeps a process per test in every tree, for tests
# that must be their process's first (run-once set-up). THREADED marks a
# program that starts threads (its own or those of the code it tests).
function(bv_discover_tests target)
  cmake_parse_arguments(ARG "EACH_TEST;THREADED" "TEST_LIST" "PROPERTIES" ${ARGN})
  if(ARG_THREADED)
    bv_threaded(${target})
    list(APPEND ARG_PROPERTIES LABELS threaded)
  endif()
  if(NOT BV_TESTS_PER_SUITE OR ARG_EACH_TEST)
    set(args DISCOVERY_MODE PRE_TEST)
    if(ARG_PROPERTIES)
      list(APPEND args PROPERTIES ${ARG_PROPERTIES})
    endif()
    if(ARG_TEST_LIST)
      list(APPEND args TEST_LIST ${ARG_TEST_LIST})
    endif()
    gtest_discover_tests(${target} ${args})
    return()
  endif()
  if(NOT ARG_TEST_LIST)
    set(ARG_TEST_LIST ${target}_TESTS)
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"set(EXE [==[$<TARGET_FILE:${target}>]==])
set(LIST_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(PROPERTIES [==[${ARG_PROPERTIES}]==])
set(TEST_LIST ${ARG_TEST_LIST})
include([==[${PROJECT_SOURCE_DIR}/cmake/suite_tests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# bv_unity_batches(<target> <regex> <keep> [<most>]): the target's sources
# whose path in the checkout matches <regex>, in name order, as batches
# included by path relative to the batch source (the build tree sits inside
# the checkout, so the same in every clone). Without <most> the batches are
# of BV_UNITY_BATCH_SIZE in turn; with it, as few batches as hold at most
# <most> files each, of even size.
# Generated sources and sources with settings of their own (definitions,
# options, include folders) compile alone. <keep> keeps the batched files in
# the target as headers.
function(bv_unity_batches target regex keep)
  get_target_property(all ${target} SOURCES)
  set(sources "")
  foreach(src IN LISTS all)
    get_filename_component(path ${src} ABSOLUTE)
    file(RELATIVE_PATH in_project ${PROJECT_SOURCE_DIR} ${path})
    if(NOT in_project MATCHES "${regex}" OR path MATCHES "^${CMAKE_BINARY_DIR}/")
      continue()
    endif()
    set(alone OFF)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
      get_source_file_property(value ${src} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(alone ON)
      endif()
    endforeach()
    if(NOT alone)
      list(APPEND sources ${path})
    endif()
  endforeach()
  list(SORT sources)
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  set(size ${BV_UNITY_BATCH_SIZE})
  if(ARGC GREATER 3)
    math(EXPR parts "(${count} + ${ARGV3} - 1) / ${ARGV3}")
    math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batch 0)
  set(in_batch 0)
  set(text "")
  set(batches "")
  foreach(src IN LISTS sources)
    file(RELATIVE_PATH rel ${dir} ${src})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL size)
      file(CONFIGURE OUTPUT ${dir}/unity_${batch}.cpp CONTENT "${text}" @ONLY)
      list(APPEND batches ${dir}/unity_${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      set(in_batch 0)
      set(text "")
    endif()
  endforeach()
  if(in_batch GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/unity_${batch}.cpp CONTENT "${text}" @ONLY)
    list(APPEND batches ${dir}/unity_${batch}.cpp)
  endif()
  if(keep)
    # The files stay in the target, for editors, but compile only through
    # their batch.
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  else()
    # Out of the target: a library's source may belong to another target of
    # the folder too (the engine's exact-math build), which a folder-wide
    # header-only mark would take it from.
    set(rest "")
    foreach(src IN LISTS all)
      get_filename_component(path ${src} ABSOLUTE)
      if(NOT path IN_LIST sources)
        list(APPEND rest ${src})
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${rest})
  endif()
  target_sources(${target} PRIVATE ${batches})
endfunction()

# bv_unity_library(<target> [<regex>]): a library's sources (those under
# src/, or matching <regex>) built in batches as the test programs are, at
# the end of the folder so that sources added later join them. Most of a
# library file's time is the headers it shares with its neighbours (a
# 15-line view costs what a 300-line one does). A source's file-scope
# names must stay apart from its neighbours' for this: names in an
# anonymous namespace or declared static are precise enough not to meet
# another file's (a same-named helper of a neighbour would be a redefinition,
# or worse, a better overload), and a macro with a general name that a
# source defines is undefined at its end.
function(bv_unity_library target)
  set(regex "(^|/)src/.*\\.cpp$")
  if(ARGC GREATER 1)
    set(regex "${ARGV1}")
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL bv_unity_batches [[${target}]] [[${regex}]] OFF)")
endfunction()

# GCC 12 reports out-of-bounds copies inside std::string concatenations that
# cannot happen (its known false positives); the tests also run under
# AddressSanitizer, which would catch a real one. With a batch's tests inlined
# into each other it also reports std::optional<std::string> members copied
# by test lambdas as maybe uninitialised (the same known false positives). And
# it takes a test file included by its batch for a header, whose classes must
# not use the anonymous namespace; a test file is no header.
function(bv_test_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow
                           -Wno-maybe-uninitialized -Wno-subobject-linkage)
  endif()
endfunction()

# bv_component(<target> [SEPARATE_SOURCES] [THREADED_TESTS] DEPS <libs...> TEST_DEPS <libs...>
#              [FUZZ_SOURCES <names...> FUZZ_DEPS <libs...>])
# SEPARATE_SOURCES compiles the library's sources one by one. THREADED_TESTS:
# the test program starts threads (see bv_threaded).
# FUZZ_SOURCES names the src/<name>.cpp that the fuzz tree's library keeps
# (with FUZZ_DEPS for its dependencies), when the fuzzers need a small part
# of a library whose rest would bring in large ones (the kits).
# A component folder holds include/, src/*.cpp, tests/*_test.cpp and
# fuzz/*_fuzz.cpp; sources are globbed so adding a module is just adding its
# files.
function(bv_component target)
  cmake_parse_arguments(ARG "SEPARATE_SOURCES;THREADED_TESTS" "" "DEPS;TEST_DEPS;FUZZ_SOURCES;FUZZ_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(BV_FUZZ AND ARG_FUZZ_SOURCES)
    list(TRANSFORM ARG_FUZZ_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/)
    list(TRANSFORM ARG_FUZZ_SOURCES APPEND .cpp)
    set(sources ${ARG_FUZZ_SOURCES})
    set(ARG_DEPS ${ARG_FUZZ_DEPS})
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    if(NOT ARG_SEPARATE_SOURCES)
      bv_unity_library(${target})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(BV_FUZZ)
    bv_fuzzers(${target})
    return()
  endif()
  bv_record_component(${target})

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests AND BV_TEST_PROGRAMS)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} bv_test_support ${ARG_TEST_DEPS} GTest::gtest_main)
    bv_test_program(${target}_tests)
    if(ARG_THREADED_TESTS)
      bv_discover_tests(${target}_tests THREADED)
    else()
      bv_discover_tests(${target}_tests)
    endif()
  endif()
endfunction()
