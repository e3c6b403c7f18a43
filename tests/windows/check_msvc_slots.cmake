# Reads the viewer-facing header as MSVC does (clang in the MSVC ABI for
# 32-bit Windows) and checks the slot of every IDecoder operation against the
# interface's slot order, the five Decode overloads above all.
# Usage: cmake -DCLANGXX=clang++ -DSOURCE_DIR=repository -P check_msvc_slots.cmake
execute_process(
  COMMAND ${CLANGXX} -target i686-pc-windows-msvc -std=c++20 -nostdinc -S -emit-llvm -o -
          -Xclang -fdump-vtable-layouts
          -I${SOURCE_DIR}/tests/windows/msvc_header -I${SOURCE_DIR}/include
          ${SOURCE_DIR}/tests/windows/msvc_header/slot_probe.cpp
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CLANGXX} failed: ${errors}")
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
  "3 ReservedBeforeDecode(std::uint32_t)"
  "4 Decode(const ControlMessage *)"
  "5 Decode(const TileCacheMessage *)"
  "6 Decode(const CopyRectMessage *)"
  "7 Decode(const UpdateMessage *)"
  "8 Decode(const CursorShapeMessage *, std::uint32_t)"
  "9 ReservedAfterDecode(std::uint32_t)"
  "10 Invalidate(const RECT *)"
  "11 CopyFromDC(HDC, RECT)"
  "12 SetOrigin(std::int32_t, std::int32_t)"
  "13 Paint()"
  "14 SetStretchRatio(std::int32_t, std::int32_t, std::int32_t, std::int32_t)"
  "15 GetStretchRatio(std::int32_t *, std::int32_t *)"
  "16 PaintTo(HDC, const RECT *, const RECT *)"
  "17 SetViewport(std::uint32_t)"
  "18 GetStreamStateSize()"
  "19 SaveStreamState(void *)"
  "20 LoadStreamState(const void *)"
  "21 GetCacheState(void *, std::int32_t)"
  "22 GetCursorState(void *, std::int32_t)"
  "23 SetCacheState(const void *, std::int32_t)"
  "24 SetCursorState(const void *, std::int32_t, HINSTANCE)")
if(NOT slots STREQUAL expected)
  string(REPLACE ";" "\n" got "${slots}")
  message(FATAL_ERROR "MSVC's slots of IDecoder:\n${got}")
endif()
