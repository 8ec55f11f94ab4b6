# Installs the build into a scratch prefix and checks that the program, the
# module that holds its window, the internet client module it opens for its
# first search, its desktop entry (with the Chinese name), its icon at every
# size and the package's documents and store metadata arrive.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${SCRATCH}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(icon_sizes 16 22 24 32 48 64 128 256)
set(expected
    bin/velk-seed-finder
    ${LIBEXECDIR}/velk-seed-finder/velk-inet.so
    ${LIBEXECDIR}/velk-seed-finder/velk-window.so
    share/applications/velk-seed-finder.desktop
    share/icons/hicolor/scalable/apps/velk-seed-finder.svg
    share/metainfo/example.velk.SeedFinder.metainfo.xml
    share/man/man1/velk-seed-finder.1.gz
    share/doc/velk-seed-finder/copyright
    share/doc/velk-seed-finder/changelog.gz)
foreach(size ${icon_sizes})
  list(APPEND expected
    share/icons/hicolor/${size}x${size}/apps/velk-seed-finder.png)
endforeach()
foreach(file ${expected})
  if(NOT EXISTS "${SCRATCH}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${SCRATCH}/share/applications/velk-seed-finder.desktop" entry)
if(NOT entry MATCHES "\nName=VELK种子搜索器\n")
  message(FATAL_ERROR "the desktop entry lacks the Chinese name")
endif()
if(NOT entry MATCHES "\nExec=velk-seed-finder\n" OR
   NOT entry MATCHES "\nIcon=velk-seed-finder\n")
  message(FATAL_ERROR "the desktop entry does not start the program")
endif()
find_program(validate desktop-file-validate)
if(NOT validate)
  message(FATAL_ERROR
    "desktop-file-validate is missing (tools/install-deps.sh installs it)")
endif()
execute_process(COMMAND ${validate}
  "${SCRATCH}/share/applications/velk-seed-finder.desktop"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate rejects the entry")
endif()
# Each icon is a PNG of its size: width and height sit at bytes 16 and 20.
foreach(size ${icon_sizes})
  file(READ "${SCRATCH}/share/icons/hicolor/${size}x${size}/apps/velk-seed-finder.png"
    header LIMIT 26 HEX)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  string(SUBSTRING "${header}" 48 4 depth)
  math(EXPR w "0x${width}")
  math(EXPR h "0x${height}")
  if(NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "icon ${size}: the image is ${w} x ${h}")
  endif()
  # Bit depth 8 and colour type 6: 8-bit RGBA, 32 bits a pixel.
  if(NOT depth STREQUAL "0806")
    message(FATAL_ERROR "icon ${size}: not 32-bit colour (${depth})")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
