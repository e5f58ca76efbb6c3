# SPDX-License-Identifier: BSD-3-Clause
# A short man page made from a program's --help text, gzipped as Debian
# wants man pages:
#   cmake -DPROGRAM=path -DNAME=o3_avk_plot -DSUMMARY="..." -DVERSION=1.0.0
#         -DSEE_ALSO="o3_avk o3_avk_check ..." -DOUT=o3_avk_plot.1 -P help_to_man.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
# roff: backslashes doubled, and no line may start with a dot or an apostrophe.
string(REPLACE "\\" "\\\\" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REGEX MATCH "^usage: [^\n]*" usage "${help}")
string(REGEX REPLACE "^usage: [^\n]*\n" "" body "${help}")
string(REPLACE "usage: " "" usage "${usage}")
string(REPLACE "-" "\\-" usage "${usage}")
set(see "")
foreach(other ${SEE_ALSO})
  if(NOT other STREQUAL NAME)
    if(see)
      string(APPEND see ",\n")
    endif()
    string(APPEND see ".BR ${other} (1)")
  endif()
endforeach()
file(WRITE ${OUT} ".TH ${NAME} 1 \"2026\" \"o3_avk ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH SYNOPSIS
${usage}
.SH DESCRIPTION
.nf
${body}.fi
.SH SEE ALSO
${see}
")
execute_process(COMMAND gzip -9nf ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUT} failed")
endif()
