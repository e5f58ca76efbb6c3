# SPDX-License-Identifier: BSD-3-Clause
cmake_minimum_required(VERSION 3.25)
# Compiles two sources with the include directories of a target of the build
# (INCLUDES, joined by '|'): one that includes ALLOWED, which must compile,
# and one that includes REFUSED after it, which the compiler must refuse with
# a message matching EXPECT.
#   cmake -DCOMPILER=c++ -DINCLUDES=DIR|DIR -DALLOWED=<o3avk/errors.h> -DREFUSED=io/run_error.h
#         -DEXPECT=REGEX -DWORK=DIR -P internal_include_refused.cmake
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND -I)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/allowed.cpp "#include ${ALLOWED}\n")
file(WRITE ${WORK}/refused.cpp "#include ${ALLOWED}\n#include \"${REFUSED}\"\n")
foreach(probe allowed refused)
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${includes} ${WORK}/${probe}.cpp
    RESULT_VARIABLE status_${probe} OUTPUT_VARIABLE out ERROR_VARIABLE out_${probe})
endforeach()
if(NOT status_allowed EQUAL 0)
  message(FATAL_ERROR "#include ${ALLOWED} does not compile with these settings:\n${out_allowed}")
endif()
if(status_refused EQUAL 0)
  message(FATAL_ERROR "#include \"${REFUSED}\" compiles with these settings")
endif()
if(NOT out_refused MATCHES "${EXPECT}")
  message(FATAL_ERROR "#include \"${REFUSED}\" fails, but not as expected (${EXPECT}):\n${out_refused}")
endif()
string(REGEX MATCH "[^\n]*${EXPECT}[^\n]*" shown "${out_refused}")
message(STATUS "refused: ${shown}")
