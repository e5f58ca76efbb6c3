# SPDX-License-Identifier: BSD-3-Clause
# Run by CPack between its staging install and the package
# (CPACK_PRE_BUILD_SCRIPTS).

# The staging install has rewritten the build's install_manifest.txt with the
# staged files, under the package's /usr. The manifest of the last real
# install comes back, so that `--target uninstall` removes what that put in
# place, and never an installed package's files.
set(build "${CPACK_O3AVK_BINARY_DIR}")
if(EXISTS "${build}/o3avk_last_install_manifest.txt")
  file(RENAME "${build}/o3avk_last_install_manifest.txt" "${build}/install_manifest.txt")
else()
  file(REMOVE "${build}/install_manifest.txt")
endif()
file(REMOVE "${build}/install_manifest_debian.txt")

# Binaries stripped as Debian's dh_strip strips them: no symbol tables, and
# none of the compiler's notes (.comment, .note).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${CPACK_O3AVK_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()
