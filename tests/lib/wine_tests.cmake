# Windows tests for both builds.
#
# Every Windows integration test and end-to-end test runs twice:
#   <layer>.<name>    the 64-bit build (build/win64) under Debian 12's Wine 8;
#   <layer>32.<name>  the 32-bit build (build/win32), the product as shipped,
#                     under Wine 10 in the Debian sid chroot, where a 32-bit
#                     program on 64-bit Windows installs into Program Files
#                     (x86), the 32-bit system folder (syswow64) and the
#                     32-bit registry view.
# A test script learns its build from CORVANE_WINE_ARCH (win64 or win32), runs
# programs with "$WINE" and takes those places from tests/lib/wine-env.sh
# ($WIN_PROGRAM_FILES, $UNIX_PROGRAM_FILES, $UNIX_SYSTEM_DIR, $REG_VIEW), never
# from literals. To add one:
#
#   corvane_wine_test(e2e my_case TIMEOUT 240
#     COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/my_case_test.sh @TEMPLATE@ @BUILD@/CorvaneSetup.exe)
#
# In COMMAND, @BUILD@ stands for the build's folder, @TEMPLATE@ for its
# template prefix and @ARCH@ for win64 or win32 (for output files of its own).
# Where this machine cannot run 32-bit code at all, the 32-bit tests end with
# 77 and ctest lists them as skipped, with the reason in their output; a
# missing or broken 32-bit Wine fails them.
include_guard(GLOBAL)

# corvane_wine_arch(ARCH): sets template (its template prefix) and suffix (of
# its layer names: "" or "32") in the caller's scope.
macro(corvane_wine_arch arch)
  if("${arch}" STREQUAL "win64")
    set(template ${CMAKE_BINARY_DIR}/wine-template)
    set(suffix "")
  elseif("${arch}" STREQUAL "win32")
    set(template ${CMAKE_BINARY_DIR}/wine32-template)
    set(suffix "32")
  else()
    message(FATAL_ERROR "unknown Windows build '${arch}': win64 or win32")
  endif()
endmacro()

# corvane_wine_test(LAYER NAME [TIMEOUT SECONDS] [ARCHES win64 win32] COMMAND ...):
# registers the test for each build (both by default), with its template prefix as a fixture.
function(corvane_wine_test layer name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "ARCHES;COMMAND")
  if(NOT arg_ARCHES)
    set(arg_ARCHES win64 win32)
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 240)
  endif()
  foreach(arch ${arg_ARCHES})
    corvane_wine_arch(${arch})
    set(command)
    foreach(word ${arg_COMMAND})
      string(REPLACE "@BUILD@" "${CMAKE_BINARY_DIR}/${arch}" word "${word}")
      string(REPLACE "@TEMPLATE@" "${template}" word "${word}")
      string(REPLACE "@ARCH@" "${arch}" word "${word}")
      list(APPEND command "${word}")
    endforeach()
    set(test ${layer}${suffix}.${name})
    add_test(NAME ${test} COMMAND ${command})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT CORVANE_WINE_ARCH=${arch}
      FIXTURES_REQUIRED wineprefix_${arch}
      SKIP_RETURN_CODE 77
      TIMEOUT ${arg_TIMEOUT})
  endforeach()
endfunction()

# corvane_wine_templates(): the two template prefixes, made once per ctest run
# (wine.prefix and wine32.prefix) before any test of their build.
function(corvane_wine_templates)
  foreach(arch win64 win32)
    corvane_wine_arch(${arch})
    set(test wine${suffix}.prefix)
    add_test(NAME ${test} COMMAND ${CMAKE_SOURCE_DIR}/tests/lib/make-wine-template.sh ${template})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT CORVANE_WINE_ARCH=${arch}
      FIXTURES_SETUP wineprefix_${arch}
      SKIP_RETURN_CODE 77
      TIMEOUT 400)
  endforeach()
endfunction()
