# Project-wide compile settings and the helpers every subsystem's CMakeLists uses.

# No floating-point contraction anywhere: tree growth promises bit-identical results
# between the release and the debug build.
set(VERDALOOM_COMPILE_OPTIONS -Wall -Wextra -ffp-contract=off -fno-fast-math)
set(VERDALOOM_LINK_OPTIONS)
if(VERDALOOM_WERROR)
  list(APPEND VERDALOOM_COMPILE_OPTIONS -Werror)
endif()
if(VERDALOOM_SANITIZE)
  list(APPEND VERDALOOM_COMPILE_OPTIONS -fsanitize=address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined)
  list(APPEND VERDALOOM_LINK_OPTIONS -fsanitize=address,undefined)
endif()

set(VERDALOOM_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
set(VERDALOOM_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)

function(verdaloom_target_settings target)
  target_compile_options(${target} PRIVATE ${VERDALOOM_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${VERDALOOM_LINK_OPTIONS})
endfunction()

# verdaloom_program(<target>): the settings of an executable. A sanitised build also compiles the
# leak checker's options into it, so the viewer, the tools and the tests suppress the GL driver's
# and the desktop libraries' lasting allocations alike, however they are started.
function(verdaloom_program target)
  verdaloom_target_settings(${target})
  if(VERDALOOM_SANITIZE)
    set(options_source ${PROJECT_SOURCE_DIR}/cmake/LeakCheckOptions.cpp)
    target_sources(${target} PRIVATE ${options_source})
    set_property(SOURCE ${options_source} TARGET_DIRECTORY ${target} APPEND PROPERTY
                 COMPILE_DEFINITIONS VERDALOOM_LSAN_SUPPRESSIONS="${VERDALOOM_LSAN_SUPPRESSIONS}")
  endif()
endfunction()

# verdaloom_library(<name> [DIR <dir>] [DEPS <targets...>])
# A static library of every .cpp in DIR (default: the current source folder).
function(verdaloom_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${VERDALOOM_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    verdaloom_target_settings(${name})
    target_compile_options(${name} INTERFACE ${VERDALOOM_COMPILE_OPTIONS})
    target_link_options(${name} INTERFACE ${VERDALOOM_LINK_OPTIONS})
  else()
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE ${VERDALOOM_SOURCE_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# verdaloom_test(<name> SOURCES <files...> [DEPS <targets...>] [GL])
# A GoogleTest executable whose cases CTest discovers one by one. Every test names SDL's
# offscreen driver, which the platform layer takes only when named; GL tests also run with
# DISPLAY unset, so they need no X server.
function(verdaloom_test name)
  cmake_parse_arguments(ARG "GL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/ProcessTempDir.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  verdaloom_program(${name})
  # The discovered tests get their properties as one flat list, which cannot carry a list value:
  # each property holds a single value, and the leak options are compiled in instead.
  set(environment ENVIRONMENT "SDL_VIDEODRIVER=offscreen")
  if(ARG_GL)
    list(APPEND environment ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${environment} TIMEOUT 300)
endfunction()

# verdaloom_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(verdaloom_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  verdaloom_program(${name})
  set_property(GLOBAL APPEND PROPERTY VERDALOOM_BENCHMARKS ${name})
endfunction()

# Adds every listed subfolder that has a CMakeLists.txt, so subsystems can land independently.
function(verdaloom_add_subdirectories)
  foreach(sub ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()
