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

# bv_component(<target> DEPS <libs...> TEST_DEPS <libs...>)
# A component folder holds include/, src/*.cpp, tests/*_test.cpp and
# fuzz/*_fuzz.cpp; sources are globbed so adding a module is just adding its
# files.
function(bv_component target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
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

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} bv_test_support ${ARG_TEST_DEPS} GTest::gtest_main)
    # Every test file parses GoogleTest and the same standard headers; parsing
    # them once per program instead of once per file is a large part of CI time.
    target_precompile_headers(${target}_tests PRIVATE
      <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <limits> <memory> <span> <string> <vector>)
    # GCC 12 reports out-of-bounds copies inside std::string concatenations
    # that cannot happen (its known false positives); the tests also run under
    # AddressSanitizer, which would catch a real one.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target}_tests PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow)
    endif()
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
