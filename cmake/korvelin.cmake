# One library per folder. Sources are picked up by name so that parallel work on
# different files never has to touch the same CMakeLists:
#   *_test.cpp   unit tests of the folder, linked into one test program
#   *_main.cpp   program entry points (added by the folder itself)
#   *_fuzz.cpp   fuzz targets (added by the folder itself)
function(korvelin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "(_test|_main|_fuzz|_bench)\\.cpp$")
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Builds <name> from every *_test.cpp in the folder, linked against DEPS and GoogleTest.
function(korvelin_tests name)
  if(NOT KORVELIN_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvelin_testsupport GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KORVELIN_DOSBIN_DIR="${KORVELIN_DOSBIN_DIR}"
    KORVELIN_TESTBIN_DIR="${KORVELIN_TESTBIN_DIR}"
    KORVELIN_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KORVELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endfunction()
