# Writes the build date into OUT, as __DATE__ spells it ("Mar 14 2019") and as
# the four parts of the version, so that Pixora_GetVersion, the DLL's version
# resource, the CMake package and the pkg-config file carry one number. The
# parts are the bytes of ((year - 720) * 256 + month) * 256 + day, most
# significant first: 5, year - 2000, month and day for the years 2000 to 2255.
# It also holds the build time as __TIME__ spells it ("13:31:13"), for the log
# header. Files are rewritten only when their content changes, the time aside,
# so that a later build of the same day recompiles nothing: the time is that
# of the build that wrote the date.
# Usage: cmake -DOUT=path [-DPC_TEMPLATE=in -DPC_OUT=out]
#        [-DCONFIG_VERSION_OUT=path -DCMAKE_SIZEOF_VOID_P=n] -P build_date.cmake
string(TIMESTAMP month_name "%b")
string(TIMESTAMP day "%d")
string(TIMESTAMP year "%Y")
string(TIMESTAMP month "%m")
string(TIMESTAMP time_text "%H:%M:%S")
math(EXPR day_value "${day}")
math(EXPR month_value "${month}")
math(EXPR major "(${year} - 720) / 256")
math(EXPR minor "(${year} - 720) % 256")
if(day_value LESS 10)
  set(date_text "${month_name}  ${day_value} ${year}")
else()
  set(date_text "${month_name} ${day_value} ${year}")
endif()
set(PIXORA_VERSION "${major}.${minor}.${month_value}.${day_value}")
set(time_line "#define PIXORA_BUILD_TIME \"${time_text}\"")
set(content "// Generated at build time by cmake/build_date.cmake.
#define PIXORA_BUILD_DATE \"${date_text}\"
${time_line}
#define PIXORA_VERSION_PARTS ${major}, ${minor}, ${month_value}, ${day_value}
#define PIXORA_VERSION_TEXT \"${PIXORA_VERSION}\"
")
# The old file as it would read with this build's time.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  string(REGEX REPLACE "#define PIXORA_BUILD_TIME \"[0-9:]*\"" "${time_line}" old "${old}")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()

if(DEFINED PC_TEMPLATE)
  configure_file("${PC_TEMPLATE}" "${PC_OUT}" @ONLY)
endif()
if(DEFINED CONFIG_VERSION_OUT)
  include(CMakePackageConfigHelpers)
  write_basic_package_version_file("${CONFIG_VERSION_OUT}" VERSION ${PIXORA_VERSION}
    COMPATIBILITY SameMajorVersion)
endif()
