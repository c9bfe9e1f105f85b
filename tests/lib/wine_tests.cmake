# Windows tests for both builds.
#
# Every Windows integration test and end-to-end test runs twice:
#   <layer>.<name>    the 64-bit build (build/win64) under Debian 12's Wine 8;
#   <layer>32.<name>  the 32-bit build (build/win32), the product as shipped,
#                     under Debian 12's Wine 8 with its 32-bit half emulated
#                     by qemu-i386 (scripts/wine32.sh), where a 32-bit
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
# A 32-bit test runs whole, script and all, in a run of scripts/wine32.sh
# (namespaces of its own, the clone and the build folder bound in, its own
# /tmp and Xvfb), with an in-run time limit of 3 times TIMEOUT: each 32-bit
# process is emulated. A missing or broken 32-bit Wine fails them.
include_guard(GLOBAL)

# corvane_wine_arch(ARCH): sets template (its template prefix) and suffix (of
# its layer names: "" or "32") in the caller's scope.
macro(corvane_wine_arch arch)
  if("${arch}" STREQUAL "win64")
    set(template ${CMAKE_BINARY_DIR}/wine-template)
    set(suffix "")
  elseif("${arch}" STREQUAL "win32")
    # The prefix baked into the 32-bit Wine's tree (scripts/wine32.sh).
    set(template /opt/corvane/template)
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
    set(timeout ${arg_TIMEOUT})
    set(command)
    if("${arch}" STREQUAL "win32")
      math(EXPR timeout "${arg_TIMEOUT} * 3")
      corvane_wine32_runner(command ${timeout})
      # ctest's own limit comes later: the run's limit says what timed out.
      math(EXPR timeout "${timeout} + 30")
    endif()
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
      TIMEOUT ${timeout})
  endforeach()
endfunction()

# corvane_wine32_runner(VAR SECONDS): sets VAR to the words that run a command
# in a run of scripts/wine32.sh limited to SECONDS, with the build folder bound
# in when it lies outside the clone.
function(corvane_wine32_runner var seconds)
  set(words ${CMAKE_SOURCE_DIR}/scripts/wine32.sh run --timeout ${seconds})
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${CMAKE_BINARY_DIR} NORMALIZE inside)
  if(NOT inside)
    list(APPEND words --bind ${CMAKE_BINARY_DIR})
  endif()
  list(APPEND words --)
  set(${var} ${words} PARENT_SCOPE)
endfunction()

# corvane_wine_templates(): the template prefixes, before any test of their
# build: wine.prefix makes the 64-bit one once per ctest run; wine32.prefix
# proves that the prefix baked into the 32-bit Wine's tree is current and
# runs a 32-bit program (tests/lib/check-wine32.sh).
function(corvane_wine_templates)
  add_test(NAME wine.prefix
           COMMAND ${CMAKE_SOURCE_DIR}/tests/lib/make-wine-template.sh ${CMAKE_BINARY_DIR}/wine-template)
  set_tests_properties(wine.prefix PROPERTIES
    ENVIRONMENT CORVANE_WINE_ARCH=win64
    FIXTURES_SETUP wineprefix_win64
    TIMEOUT 400)
  corvane_wine32_runner(runner 300)
  add_test(NAME wine32.prefix
           COMMAND ${runner} ${CMAKE_SOURCE_DIR}/tests/lib/check-wine32.sh /opt/corvane/template)
  set_tests_properties(wine32.prefix PROPERTIES
    ENVIRONMENT CORVANE_WINE_ARCH=win32
    FIXTURES_SETUP wineprefix_win32
    TIMEOUT 330)
endfunction()
