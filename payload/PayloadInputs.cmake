# Checks of the files that the build embeds as payloads. Included by
# payload/CMakeLists.txt (configure time, for a given PAYLOAD_DIR) and run as a
# script at build time before the payloads are assembled:
#   cmake -DPAYLOAD_DIR=<folder> -DPAYLOAD_SCRIPT=<az.cmd> -P PayloadInputs.cmake
# The script mode fails with one line per problem, each naming its file.

# The payload table: file name, then the bytes every such file starts with (hex)
# and how to say them. The script's first line is ours and fixed.
set(CORVANE_PAYLOAD_TABLE
  "zj.exe|4d5a|\"MZ\" (a Windows program)"
  "OdbcFb.dll|4d5a|\"MZ\" (a Windows program)"
  "zwj.zip|504b0304|\"PK\" 03 04 (a ZIP archive)"
  "FlexCell.ocx|4d5a|\"MZ\" (a Windows program)")
set(CORVANE_PAYLOAD_SCRIPT_START "copy odbcFB.dll %Windir%\\system32 /y")

# Sets out to a description of what is wrong with file, or to "" when it can
# be embedded: it must exist, hold less than 4 GiB (the block's length field has
# 32 bits) and start with the bytes magic (hex), described by expected.
function(corvane_payload_problem file magic expected out)
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    set(${out} "payload file ${file} is missing" PARENT_SCOPE)
    return()
  endif()
  file(SIZE "${file}" size)
  if(size GREATER_EQUAL 4294967296)
    set(${out} "payload file ${file} is ${size} bytes, but a payload must be smaller than 4 GiB (4294967296 bytes): its length field has 32 bits" PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "${magic}" digits)
  math(EXPR count "${digits} / 2")
  set(head "")
  if(size GREATER_EQUAL count)
    file(READ "${file}" head LIMIT ${count} HEX)
  endif()
  if(NOT head STREQUAL magic)
    if(size LESS count)
      set(found "it is only ${size} bytes long")
    else()
      set(found "it starts with the bytes ${head}")
    endif()
    set(${out} "payload file ${file} must start with ${expected}, but ${found}" PARENT_SCOPE)
  endif()
endfunction()

# Sets out to the list of problems of the four files in dir and the script.
function(corvane_payload_problems dir script out)
  set(problems "")
  foreach(row ${CORVANE_PAYLOAD_TABLE})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 magic)
    list(GET fields 2 expected)
    corvane_payload_problem("${dir}/${name}" "${magic}" "${expected}" problem)
    if(problem)
      list(APPEND problems "${problem}")
    endif()
  endforeach()
  string(HEX "${CORVANE_PAYLOAD_SCRIPT_START}" script_magic)
  corvane_payload_problem("${script}" "${script_magic}"
                          "the line \"${CORVANE_PAYLOAD_SCRIPT_START}\"" problem)
  if(problem)
    list(APPEND problems "${problem}")
  endif()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

# Fails with every problem, one line each, when there is any.
function(corvane_require_payload_inputs dir script)
  corvane_payload_problems("${dir}" "${script}" problems)
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Bad payload input:\n  ${text}\n"
                        "PAYLOAD_DIR must name a folder with zj.exe, OdbcFb.dll, zwj.zip and "
                        "FlexCell.ocx; leave it empty to embed the stand-in payloads.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvane_require_payload_inputs("${PAYLOAD_DIR}" "${PAYLOAD_SCRIPT}")
endif()
