# pixora_read_build_version(file variable): the version that the package
# version file of a build (cmake/build_date.cmake wrote it) carries.
function(pixora_read_build_version file variable)
  file(STRINGS ${file} line REGEX "^set\\(PACKAGE_VERSION ")
  string(REGEX REPLACE "^set\\(PACKAGE_VERSION \"([0-9.]+)\"\\)$" "\\1" version "${line}")
  set(${variable} ${version} PARENT_SCOPE)
endfunction()
