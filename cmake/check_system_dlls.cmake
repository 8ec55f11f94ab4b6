cmake_minimum_required(VERSION 3.25)
# cmake -DOBJDUMP=... -DDIR=... -P check_system_dlls.cmake
# Fails when a Windows program under DIR imports a DLL that is not part of
# Windows itself (a C++ runtime, a thread library, anything shipped beside
# the program): every program must run from its .exe alone.
# The Wine prefix of the build folder is left out: it holds Wine's own
# programs, and a link to the root of the file system.
set(programs)
file(GLOB children LIST_DIRECTORIES true "${DIR}/*")
foreach(child IN LISTS children)
  get_filename_component(name ${child} NAME)
  if(IS_DIRECTORY ${child} AND NOT name MATCHES "^(wine|CMakeFiles|Testing)$")
    file(GLOB_RECURSE found "${child}/*.exe")
    list(APPEND programs ${found})
  endif()
endforeach()
list(FILTER programs EXCLUDE REGEX "/CMakeFiles/")
if(NOT programs)
  message(FATAL_ERROR "no .exe under ${DIR}")
endif()
set(system_dlls
  advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32
  shlwapi user32 uxtheme version wininet ws2_32)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${OBJDUMP} -p ${program}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL].*" "\\1" name "${line}")
    string(TOLOWER "${name}" name)
    if(NOT name IN_LIST system_dlls)
      message(FATAL_ERROR "${program} needs ${line}, which is not a DLL of Windows")
    endif()
  endforeach()
  list(LENGTH imports count)
  get_filename_component(shown ${program} NAME)
  message(STATUS "${shown}: ${count} DLLs, all of Windows")
endforeach()
