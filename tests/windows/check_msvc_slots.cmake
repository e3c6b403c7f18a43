# Reads the viewer-facing header as MSVC does (clang in the MSVC ABI for
# 32-bit Windows) and checks the slot of every IDecoder operation against the
# interface's slot order, the five Decode overloads above all.
# Usage: cmake -DSOURCE_DIR=repository -DWORK_DIR=dir -P check_msvc_slots.cmake
include(${SOURCE_DIR}/cmake/msvc_abi.cmake)
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${PIXORA_CLANG_CL} ${PIXORA_MSVC_ABI_FLAGS} /std:c++20 /c -Xclang -fdump-vtable-layouts
          -I${SOURCE_DIR}/include /Fo${WORK_DIR}/slot_probe.obj
          -- ${SOURCE_DIR}/tests/windows/msvc_header/slot_probe.cpp
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PIXORA_CLANG_CL} failed: ${dump}${errors}")
endif()

string(REGEX MATCH "VFTable indices for 'IDecoder' \\([0-9]+ entries\\)\\.\n( +[0-9]+ \\| [^\n]+\n)+"
       table "${dump}")
string(REGEX MATCHALL " +[0-9]+ \\| [^\n]+" entries "${table}")
set(slots)
foreach(entry ${entries})
  string(REGEX REPLACE "^ +([0-9]+) \\| .*IDecoder::([A-Za-z]+)\\(([^)]*)\\).*$" "\\1 \\2(\\3)"
         slot "${entry}")
  list(APPEND slots "${slot}")
endforeach()
set(expected
  "0 GetCanvasInformation()"
  "1 GetOption()"
  "2 SetOption(const DecoderOptions *)"
  "3 ReservedBeforeDecode(uint32_t)"
  "4 Decode(const ControlMessage *)"
  "5 Decode(const TileCacheMessage *)"
  "6 Decode(const CopyRectMessage *)"
  "7 Decode(const UpdateMessage *)"
  "8 Decode(const CursorShapeMessage *, uint32_t)"
  "9 ReservedAfterDecode(uint32_t)"
  "10 Invalidate(const RECT *)"
  "11 CopyFromDC(HDC, RECT)"
  "12 SetOrigin(int32_t, int32_t)"
  "13 Paint()"
  "14 SetStretchRatio(int32_t, int32_t, int32_t, int32_t)"
  "15 GetStretchRatio(int32_t *, int32_t *)"
  "16 PaintTo(HDC, const RECT *, const RECT *)"
  "17 SetViewport(uint32_t)"
  "18 GetStreamStateSize()"
  "19 SaveStreamState(void *)"
  "20 LoadStreamState(const void *)"
  "21 GetCacheState(void *, int32_t)"
  "22 GetCursorState(void *, int32_t)"
  "23 SetCacheState(const void *, int32_t)"
  "24 SetCursorState(const void *, int32_t, HINSTANCE)")
if(NOT slots STREQUAL expected)
  string(REPLACE ";" "\n" got "${slots}")
  message(FATAL_ERROR "MSVC's slots of IDecoder:\n${got}")
endif()
