# Reads PixoraMobile.dll's headers with objdump: exactly the seven exports
# under plain names, nothing imported but system DLLs (the C++ run time, zlib
# and libjpeg are linked in), and SEH handlers allowed.
# Usage: cmake -DDLL=path -DOBJDUMP=objdump -P check_dll_tables.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(names)
foreach(entry ${entries})
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
set(expected Pixora_Create Pixora_Delete Pixora_GetVersion Pixora_SetCanvasCreateCallbak
  Pixora_SetDebug Pixora_SetInitRotate Pixora_SetSeamless)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports: '${names}', expected '${expected}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import ${imports})
  string(SUBSTRING "${import}" 10 -1 library)
  string(TOLOWER "${library}" library)
  if(NOT library MATCHES "^(kernel32|user32|gdi32|msvcrt|advapi32|dbghelp|version|ntdll)\\.dll$")
    message(FATAL_ERROR "imports ${library}, which the DLL would need beside it")
  endif()
endforeach()
# The guards' handlers are x86 exception-registration records: the loader
# takes them only from an image without NO_SEH (0x400) and without a SafeSEH
# table that would leave them out (a load configuration directory).
string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" characteristics "${dump}")
math(EXPR no_seh "0x${CMAKE_MATCH_1} & 0x400")
if(no_seh OR dump MATCHES "\n[^\n]*[1-9a-f][0-9a-f]* [0-9a-f]+ Load Configuration Directory")
  message(FATAL_ERROR "the image refuses or restricts SEH handlers")
endif()
message(STATUS "exports: ${names}")
