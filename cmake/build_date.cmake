# Writes the build date into OUT, as __DATE__ spells it ("Mar 14 2019") and as
# the four parts of the version (5, year - 2000, month, day), so that
# Pixora_GetVersion and the DLL's version resource carry one number. The file
# is rewritten only when the date changes.
# Usage: cmake -DOUT=path -P build_date.cmake
string(TIMESTAMP month_name "%b")
string(TIMESTAMP day "%d")
string(TIMESTAMP year "%Y")
string(TIMESTAMP month "%m")
math(EXPR day_value "${day}")
math(EXPR month_value "${month}")
math(EXPR year_part "${year} - 2000")
if(day_value LESS 10)
  set(date_text "${month_name}  ${day_value} ${year}")
else()
  set(date_text "${month_name} ${day_value} ${year}")
endif()
set(content "// Generated at build time by cmake/build_date.cmake.
#define PIXORA_BUILD_DATE \"${date_text}\"
#define PIXORA_VERSION_PARTS 5, ${year_part}, ${month_value}, ${day_value}
#define PIXORA_VERSION_TEXT \"5.${year_part}.${month_value}.${day_value}\"
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
