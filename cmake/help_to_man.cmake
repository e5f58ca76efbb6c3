# SPDX-License-Identifier: BSD-3-Clause
# A man page made from a program's --help text (which its option table makes,
# so that the options are described in one place), with the sections --help
# does not hold (FILES, EXAMPLES) from docs/man/NAME.roff, gzipped as Debian
# wants man pages:
#   cmake -DPROGRAM=path -DNAME=o3_avk_plot -DSUMMARY="..." -DVERSION=1.0.0
#         -DSEE_ALSO="o3_avk o3_avk_check ..." -DEXTRA=docs/man/o3_avk_plot.roff
#         -DOUT=o3_avk_plot.1 -P help_to_man.cmake
# The help's parts: the usage line (SYNOPSIS); what the program does
# (DESCRIPTION); one entry per option, its description on continuation lines
# indented to one column (OPTIONS); then lines beginning "Environment:"
# (ENVIRONMENT), "Exit status:" (EXIT STATUS) and "Report bugs to:"
# (REPORTING BUGS), each with the lines after it, and any other note, which
# ends the DESCRIPTION.
cmake_policy(VERSION 3.25)
string(ASCII 31 semicolon)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
# roff: backslashes doubled, and no line may start with a dot or an
# apostrophe; CMake's lists split at semicolons, for which a control
# character stands in.
string(REPLACE "\\" "\\\\" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REPLACE ";" "${semicolon}" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(part synopsis)
set(synopsis "")
set(description "")
set(options "")
set(notes "")
set(environment "")
set(exit_status "")
set(bugs "")
foreach(line IN LISTS lines)
  if(part STREQUAL "synopsis")
    string(REGEX REPLACE "^usage: " "" synopsis "${line}")
    set(part description)
  elseif(line MATCHES "^(  \\\\-[^ ]|      \\\\-\\\\-)")
    # An option: its heading, then its description after two blanks or more.
    string(REGEX MATCH "^ +([^ ]([^ ]| [^ ])*)  +(.*)$" matched "${line}")
    set(described "${CMAKE_MATCH_3}")
    set(heading "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" described "${described}")
    string(APPEND options ".TP\n.B \"${heading}\"\n${described}\n")
    set(part options)
  elseif(part STREQUAL "options" AND line MATCHES "^   ")
    string(STRIP "${line}" continued)
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" continued "${continued}")
    string(APPEND options "${continued}\n")
  elseif(line MATCHES "^Environment:")
    set(part environment)
    string(REGEX REPLACE "^Environment: *" "" line "${line}")
    string(APPEND environment "${line}\n")
  elseif(line MATCHES "^Exit status:")
    set(part exit_status)
    string(REGEX REPLACE "^Exit status: *" "" line "${line}")
    string(APPEND exit_status "${line}\n")
  elseif(line MATCHES "^Report bugs to:")
    set(part bugs)
    string(REGEX REPLACE "^Report bugs to: *" "" line "${line}")
    string(APPEND bugs "${line}\n")
  elseif(part STREQUAL "options")
    set(part notes)
    string(APPEND notes "${line}\n")
  else()
    string(APPEND ${part} "${line}\n")
  endif()
endforeach()

set(files "")
set(examples "")
if(EXTRA AND EXISTS "${EXTRA}")
  file(READ "${EXTRA}" extra)
  string(FIND "${extra}" ".SH EXAMPLES" at)
  if(at LESS 0)
    set(files "${extra}")
  else()
    string(SUBSTRING "${extra}" 0 ${at} files)
    string(SUBSTRING "${extra}" ${at} -1 examples)
  endif()
endif()

set(see "")
foreach(other ${SEE_ALSO})
  if(NOT other STREQUAL NAME)
    if(see)
      string(APPEND see ",\n")
    endif()
    string(APPEND see ".BR ${other} (1)")
  endif()
endforeach()
set(page ".TH ${NAME} 1 \"2026\" \"o3_avk ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH SYNOPSIS
.B ${NAME}
")
string(REGEX REPLACE "^${NAME} " "" synopsis "${synopsis}")
string(APPEND page "${synopsis}\n.SH DESCRIPTION\n${description}")
if(notes)
  string(APPEND page ".PP\n${notes}")
endif()
string(APPEND page ".SH OPTIONS\n${options}${files}")
if(environment)
  string(APPEND page ".SH ENVIRONMENT\n${environment}")
endif()
string(APPEND page ".SH EXIT STATUS\n${exit_status}${examples}")
if(bugs)
  string(APPEND page ".SH REPORTING BUGS\nReport bugs to ${bugs}")
endif()
string(APPEND page ".SH SEE ALSO\n${see}\n")
string(REPLACE "${semicolon}" ";" page "${page}")
file(WRITE ${OUT} "${page}")
execute_process(COMMAND gzip -9nf ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUT} failed")
endif()
