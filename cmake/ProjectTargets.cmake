# Shared build settings and the helpers every folder uses to declare its library and its tests.

add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(WARNINGS_AS_ERRORS)
  target_compile_options(project_options INTERFACE -Werror)
endif()
# At -O3 (the Release flags) GCC 12 reports overlapping or out-of-bounds copies inside the
# standard containers that cannot happen, dozens of them; Release builds leave these four checks
# to the other configurations (and the sanitizer build to find real ones at run time).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(release_quiet_warnings
    -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  target_compile_options(project_options INTERFACE
    "$<$<CONFIG:Release>:${release_quiet_warnings}>")
endif()
if(SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
if(FUZZ)
  # The libraries a fuzz target links need coverage and sanitizers as much as the target itself.
  target_compile_options(project_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# project_library(NAME [DEPENDS lib...]): one static library from the *.cpp files of the folder.
function(project_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC project_options ${ARG_DEPENDS})
endfunction()

# project_tests(NAME LIBS lib... [LABEL unit|interop|gui] [TIMEOUT seconds]): one GoogleTest program from the
# *_test.cpp files of the folder; every test case becomes a CTest test with the label.
function(project_tests name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  # TIMEOUT: seconds each test may take before CTest stops it and counts it failed.
  set(timeout)
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${ARG_LABEL} ${timeout}
               ENVIRONMENT "PROJECT_SOURCE_DIR=${PROJECT_SOURCE_DIR};PROJECT_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
