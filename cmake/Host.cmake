# The host build: logic against the fake, unit tests, tools, and the two
# Windows builds as sub-builds.
enable_testing()

corvane_logic_library(corvane_logic)
find_package(JPEG REQUIRED)
target_link_libraries(corvane_logic PUBLIC JPEG::JPEG)

add_library(corvane_platform_fake STATIC
  platform/fake/fake.cpp
  platform/fake/files.cpp
  platform/fake/process.cpp
  platform/fake/shell.cpp
  platform/fake/dialogs.cpp
  platform/fake/window.cpp
  platform/fake/progress_window.cpp
  platform/fake/com.cpp
  platform/fake/services.cpp
  platform/fake/registry.cpp
  platform/fake/protected_files.cpp
  platform/fake/held_files.cpp
  platform/fake/system_facts.cpp
  platform/fake/program_start.cpp
)
corvane_own_code(corvane_platform_fake)
target_include_directories(corvane_platform_fake PUBLIC ${CMAKE_SOURCE_DIR})

# The stand-in archive tool (it also writes the host's test archive), the
# payload blocks, the fuzz targets (a clang sub-build) and the benchmarks.
add_subdirectory(standins/tools)
add_subdirectory(payload)
add_subdirectory(tests/fuzz)
add_subdirectory(bench)

find_package(GTest REQUIRED)
add_subdirectory(tests/unit)

# --- The Windows builds -------------------------------------------------------
option(CORVANE_WINDOWS "Build CorvaneSetup.exe for win32 and win64 as sub-builds" ON)
if(CORVANE_WINDOWS)
  include(ExternalProject)
  foreach(arch win32 win64)
    if(arch STREQUAL "win32")
      set(triple i686-w64-mingw32)
    else()
      set(triple x86_64-w64-mingw32)
    endif()
    ExternalProject_Add(${arch}
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/${arch}
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-${triple}.cmake
        -DCMAKE_BUILD_TYPE=MinSizeRel
        -DCORVANE_DEPS=${CORVANE_DEPS}
        -DPAYLOAD_DIR=${PAYLOAD_DIR}
        -DMAKE_APP_ARCHIVE=$<TARGET_FILE:make_app_archive>
      DEPENDS make_app_archive
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON
    )
  endforeach()
  set(CORVANE_WIN32_DIR ${CMAKE_BINARY_DIR}/win32)
  set(CORVANE_WIN64_DIR ${CMAKE_BINARY_DIR}/win64)
  add_subdirectory(tests/wine tests/wine-runner)
  add_subdirectory(tests/e2e tests/e2e-runner)
  add_subdirectory(tests/static)
endif()
