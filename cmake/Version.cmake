# The product's one version, set by project() in the top-level CMakeLists.txt,
# in the forms the build needs:
#   CORVANE_VERSION          "1.0.0.0": four numbers, missing ones taken as 0;
#                            every target of our own code gets it as the
#                            compile definition CORVANE_VERSION (a string
#                            literal, see cmake/Flags.cmake);
#   CORVANE_GENERATED_DIR    holds version_resource.h (the numbers and the text
#                            for the version resource) and corvane.manifest
#                            (app/corvane.manifest with the version filled in
#                            and its comments left out),
#                            both read by app/corvane.rc.

set(numbers "")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  if(number GREATER 65535)
    message(FATAL_ERROR "Version part ${part} is ${number}; the version resource holds at most 65535.")
  endif()
  list(APPEND numbers ${number})
endforeach()
list(JOIN numbers "." CORVANE_VERSION)
list(JOIN numbers "," version_commas)

set(CORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${CORVANE_GENERATED_DIR}/version_resource.h
     CONTENT "// Written by cmake/Version.cmake from the project's version.
#define CORVANE_VERSION_NUMBERS ${version_commas}
#define CORVANE_VERSION_TEXT \"${CORVANE_VERSION}\"
")
# The executable carries the manifest without its comments (none holds a ">").
file(READ ${CMAKE_SOURCE_DIR}/app/corvane.manifest manifest)
string(REGEX REPLACE "[ \t]*<!--[^>]*-->[ \t]*\n?" "" manifest "${manifest}")
file(CONFIGURE OUTPUT ${CORVANE_GENERATED_DIR}/corvane.manifest CONTENT "${manifest}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/corvane.manifest)
