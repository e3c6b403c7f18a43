# Loaded after CMake's defaults for MSVC-like compilers (the rules override of
# cmake/clang-msvc-i686.cmake): takes out what needs MSVC's run time, which
# does not exist here: C++ exceptions and RTTI, run-time checks of debug
# builds; and the default libraries are the system DLLs' import libraries
# that cmake/msvc_abi.cmake makes.
string(REPLACE "/EHsc" "/EHs-c- /GR-" CMAKE_CXX_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT}")
foreach(lang C CXX)
  string(REPLACE "/RTC1" "" CMAKE_${lang}_FLAGS_DEBUG_INIT "${CMAKE_${lang}_FLAGS_DEBUG_INIT}")
  list(TRANSFORM PIXORA_MSVC_SYSTEM_LIBRARIES APPEND .lib OUTPUT_VARIABLE libraries)
  list(JOIN libraries " " CMAKE_${lang}_STANDARD_LIBRARIES_INIT)
endforeach()
