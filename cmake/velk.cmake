# Build settings and small helpers shared by every folder.

add_compile_options(-Wall -Wextra)
if(VELK_WERROR)
  add_compile_options(-Werror)
endif()
# g++ 12 at -O3 reports overlapping copies inside std::string that cannot
# happen (a known false positive of -Wrestrict); Release builds use -O3.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
   CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()

if(NOT WIN32)
  # On Linux the program's window lives in a module that its file loads
  # (platform/launch), so every library is built position-independent.
  # Symbols are hidden unless marked, so that code linked into a module binds
  # and inlines as it does in a program, and a module exports only its entry.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_C_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
endif()

if(VELK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(VELK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELK_FUZZ needs clang (CXX=clang++)")
  endif()
  # Libraries get coverage instrumentation; only the fuzz executables link
  # the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NOT WIN32)
  # The program's private modules (its window, the internet client) lie at
  # the same place relative to the program's file in the build folder as in
  # the installed tree: <libexecdir>/velk-seed-finder beside the program's
  # bin folder. Private modules, not libraries for the dynamic linker's
  # search path, so they stay out of the folders ldconfig scans (a package
  # would otherwise run ldconfig for them on every install). Every program
  # that opens one sits one folder below the build folder (app/, net/,
  # benchmarks/, tools/ ...). VELK_MODULE_FOLDER is the path from the
  # program's folder.
  include(GNUInstallDirs)
  file(RELATIVE_PATH VELK_MODULE_FOLDER ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/velk-seed-finder)
  cmake_path(ABSOLUTE_PATH VELK_MODULE_FOLDER
    BASE_DIRECTORY ${CMAKE_BINARY_DIR}/app NORMALIZE
    OUTPUT_VARIABLE VELK_MODULE_BUILD_FOLDER)
endif()

# velk_add_program_module(<target> <file name> SOURCES ... [LIBS ...])
# A private module of the program (Linux): <file name>.so in the program's
# module folder, in the build folder and installed. Only what it marks is
# exported. Every symbol it needs must resolve at link time, except in the
# sanitizer builds: there clang leaves the sanitizer runtime to the program
# that opens the module.
function(velk_add_program_module target file_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  if(NOT VELK_SANITIZE AND NOT VELK_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${file_name}
    LIBRARY_OUTPUT_DIRECTORY ${VELK_MODULE_BUILD_FOLDER})
  install(TARGETS ${target}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velk-seed-finder)
endfunction()

set(VELK_FUZZ_DIR "${CMAKE_BINARY_DIR}/fuzzers")
set(VELK_BENCH_DIR "${CMAKE_BINARY_DIR}/benchmarks")
set(VELK_TOOL_DIR "${CMAKE_BINARY_DIR}/tools")

# velk_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...]
#               [NO_GTEST_MAIN] [ONE_PROCESS])
# A GoogleTest executable. Each of its cases is a CTest test of its own,
# "<name>.<Suite>.<Case>", so a failure names its case; the cases are listed
# when ctest runs, never at build time. ONE_PROCESS registers the program as
# one test instead, for programs whose cases share a costly set-up. LABELS
# lets the quick loop skip slow tests (ctest -LE slow). ENV entries are
# NAME=value.
include(GoogleTest)
function(velk_add_test name)
  if(NOT VELK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "NO_GTEST_MAIN;ONE_PROCESS" ""
                        "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(properties TIMEOUT 600)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENV)
    list(APPEND properties ENVIRONMENT "${ARG_ENV}")
  endif()
  # Windows: one entry per program too. Listing and running each case
  # would start Wine once per case, and the ENV of a program that leaves
  # cases out under Wine (GTEST_FILTER) must not meet a per-case filter.
  if(ARG_ONE_PROCESS OR WIN32)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name}
      TEST_PREFIX "${name}."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${properties})
  endif()
endfunction()

# velk_add_fuzzer(<name> SOURCES ... [LIBS ...])
# A libFuzzer target, built only with VELK_FUZZ. Its seed corpus, if any,
# lives in fuzz/corpus/<name>/.
function(velk_add_fuzzer name)
  if(NOT VELK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                           "${VELK_FUZZ_DIR}")
endfunction()

# velk_add_benchmark(<name> SOURCES ... [LIBS ...])
# A Google Benchmark program; not part of the test run.
function(velk_add_benchmark name)
  if(NOT VELK_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                           "${VELK_BENCH_DIR}")
endfunction()

# velk_add_tool(<name> SOURCES ... [LIBS ...])
# A debugging probe or helper program, built with the tests.
function(velk_add_tool name)
  if(NOT VELK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                           "${VELK_TOOL_DIR}")
endfunction()
