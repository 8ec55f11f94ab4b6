# The Windows build (cmake --preset windows): the services are the Windows
# functions themselves, so no Qt, curl, ICU, RE2 or PCRE2; GoogleTest is
# built here from its source with the cross compiler; every program links
# libgcc, libstdc++ and winpthread statically, so it needs only the DLLs of
# Windows itself. Included before cmake/velk.cmake, so GoogleTest builds
# without this project's warning flags.
if(VELK_QT OR VELK_BENCH OR VELK_FUZZ)
  message(FATAL_ERROR "The Windows build has no Qt window, benchmarks or "
                      "fuzz targets: configure it with the windows preset")
endif()

add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN
                        NOMINMAX)
add_link_options(-static)

if(VELK_TESTS)
  enable_testing()
  set(VELK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest's source (Debian package googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${VELK_GOOGLETEST_SOURCE}
                   ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()

  # Every test program runs under Wine, in a prefix of this build folder
  # that tools/wine-run.sh makes on first use.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${CMAKE_BINARY_DIR}/wine)

  # Every program of this build runs from its .exe alone.
  find_program(VELK_MINGW_OBJDUMP ${VELK_MINGW_PREFIX}-objdump REQUIRED)
  add_test(NAME system_dlls_test
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${VELK_MINGW_OBJDUMP}
            -DDIR=${CMAKE_BINARY_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/check_system_dlls.cmake)
endif()

# After GoogleTest, so that only this project's sources get it.
add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/mingw_compat.h")
