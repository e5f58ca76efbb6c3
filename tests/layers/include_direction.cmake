# SPDX-License-Identifier: BSD-3-Clause
cmake_minimum_required(VERSION 3.25)
# Fails on an include against the layers of SOURCE/layers.txt:
# - a file under SOURCE/<folder>/ that includes a header of a folder that
#   <folder> may not use;
# - a file under one of the OUTSIDE directories (the tools, Python, the tests,
#   ...) that includes an internal header at all: outside SOURCE the library
#   is reached through include/o3avk/. The one exception is a unit test of a
#   layer's internals, OUTSIDE_DIR/<folder>/..., which may include the
#   headers of <folder> itself.
# The build refuses the same includes (each layer sees only its own folder
# and those it links, the outside only include/o3avk/); this is the second
# line, which also catches what a build does not compile.
#   cmake -DSOURCE=src "-DOUTSIDE=tools;tests" [-DEXCLUDE=tests/layers] -P include_direction.cmake
file(STRINGS ${SOURCE}/layers.txt lines REGEX "^[a-z]+:")
set(folders)
foreach(line ${lines})
  string(REGEX MATCH "^[a-z]+" layer "${line}")
  string(REGEX REPLACE "^[a-z]+:[ ]*" "" uses "${line}")
  separate_arguments(uses)
  set(allowed_${layer} ${layer} ${uses})
  list(APPEND folders ${layer})
endforeach()

set(wrong 0)
# Reports each include in `path` of a folder of SOURCE that is not in `allowed`.
function(check_includes path allowed why)
  file(STRINGS ${path} includes REGEX "^#include [\"<][a-z_]+/")
  foreach(include ${includes})
    string(REGEX MATCH "[\"<]([a-z_]+)/[^\">]*[\">]" quoted "${include}")
    set(used ${CMAKE_MATCH_1})
    if(used IN_LIST folders AND NOT used IN_LIST allowed)
      file(RELATIVE_PATH shown ${SOURCE}/.. ${path})
      message(NOTICE "${shown} includes ${quoted}: ${why}")
      set(wrong 1 PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

foreach(layer ${folders})
  file(GLOB files ${SOURCE}/${layer}/*.h ${SOURCE}/${layer}/*.cpp)
  foreach(path ${files})
    check_includes(${path} "${allowed_${layer}}" "${layer} may use only ${allowed_${layer}} (layers.txt)")
  endforeach()
endforeach()

foreach(outside ${OUTSIDE})
  file(GLOB_RECURSE files ${outside}/*.h ${outside}/*.cpp)
  foreach(path ${files})
    set(excluded 0)
    foreach(exclude ${EXCLUDE})
      string(FIND "${path}" "${exclude}/" at)
      if(at EQUAL 0)
        set(excluded 1)
      endif()
    endforeach()
    if(excluded)
      continue()
    endif()
    file(RELATIVE_PATH inside ${outside} ${path})
    string(REGEX MATCH "^[a-z_]+/" first "${inside}")
    string(REPLACE "/" "" first "${first}")
    if(first IN_LIST folders)
      check_includes(${path} "${first}"
        "a unit test of ${first} includes ${first}'s own headers, any other through include/o3avk/")
    else()
      check_includes(${path} "" "outside the library only include/o3avk/ (<o3avk/...>) is used")
    endif()
  endforeach()
endforeach()

if(wrong)
  message(FATAL_ERROR "includes against the layers of ${SOURCE}/layers.txt")
endif()
message(STATUS "every include follows the layers of ${SOURCE}/layers.txt")
