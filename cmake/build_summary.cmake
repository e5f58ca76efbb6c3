# SPDX-License-Identifier: BSD-3-Clause
# What a configuration builds and what it leaves out, and why: each optional
# part says which it is where it is decided, and the summary at the end of the
# configure step lists them all. A part left out because what it needs was not
# found is also a warning, so that it is never left out unseen;
# O3AVK_REQUIRE_ALL makes that an error instead (its find_package calls are
# REQUIRED).

function(o3avk_part_built part)
  set_property(GLOBAL APPEND PROPERTY O3AVK_PARTS_BUILT "${part}")
endfunction()

# `why`: the setting that leaves it out ("O3AVK_FUZZ is OFF"), without a
# semicolon (a list separator).
function(o3avk_part_skipped part why)
  set_property(GLOBAL APPEND PROPERTY O3AVK_PARTS_SKIPPED "${part} (${why})")
endfunction()

# Left out for want of `package` (as find_package names it): `what` in
# words, `debian` the Debian packages that hold it. Not a warning where the
# configuration itself disables the package
# (CMAKE_DISABLE_FIND_PACKAGE_<package>, as the minimal build does).
function(o3avk_part_not_found part package what debian)
  if(CMAKE_DISABLE_FIND_PACKAGE_${package})
    o3avk_part_skipped("${part}" "CMAKE_DISABLE_FIND_PACKAGE_${package} is ON")
  else()
    o3avk_part_skipped("${part}" "${what} not found, Debian: ${debian}")
    message(WARNING "${what} not found (Debian: ${debian}): the build leaves out ${part}")
  endif()
endfunction()

function(o3avk_print_summary)
  get_property(built GLOBAL PROPERTY O3AVK_PARTS_BUILT)
  get_property(skipped GLOBAL PROPERTY O3AVK_PARTS_SKIPPED)
  list(JOIN built ", " built)
  message(STATUS "o3_avk ${PROJECT_VERSION}, ${CMAKE_BUILD_TYPE} build")
  message(STATUS "  builds: ${built}")
  if(NOT skipped)
    message(STATUS "  leaves out: nothing")
  endif()
  foreach(part IN LISTS skipped)
    message(STATUS "  leaves out: ${part}")
  endforeach()
endfunction()
