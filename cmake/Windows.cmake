# The Windows build (i686 for the product, x86_64 for the tests under Wine).
enable_language(RC)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(CORVANE_TRIPLE i686-w64-mingw32)
else()
  set(CORVANE_TRIPLE x86_64-w64-mingw32)
endif()

# The same sources and payloads give the same bytes in any folder and at any
# time: static libraries without times or owners (ar's D, whatever binutils'
# default), source and build folders mapped away wherever the compiler would
# write a file name (__FILE__, debug information), and no link time stamp in
# the PE header (below).
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()
# Without a payload folder the stand-in payloads are built (with their own
# settings, so before the ones below) and embedded.
if(NOT PAYLOAD_DIR)
  add_subdirectory(standins)
endif()

# Small, static, importing only Windows' own DLLs.
add_compile_options(-Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables
                    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
add_link_options(-static -s -Wl,--gc-sections -Wl,--no-insert-timestamp)
# The build folder lies inside the source folder by default: the later, longer
# mapping wins for files under it.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
# Address space layout randomisation and data execution prevention (binutils
# 2.40 sets them by default; older linkers did not), with the 64-bit address
# space for ASLR in the 64-bit build.
add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(-Wl,--high-entropy-va)
endif()

# The load configuration (app/load_config.cpp) of a program: kept through
# --gc-sections, found in the link map, and entered in the data directory
# after linking, which GNU ld does not do. The linker knows the i686 symbol
# with C's leading "_"; its map names it as C does.
function(corvane_load_configuration target)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(load_config_symbol __load_config_used)
  else()
    set(load_config_symbol _load_config_used)
  endif()
  target_link_options(${target} PRIVATE -Wl,--require-defined=${load_config_symbol}
                      -Wl,-Map=${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/set_load_config.py $<TARGET_FILE:${target}>
            ${CMAKE_CURRENT_BINARY_DIR}/${target}.map _load_config_used
    VERBATIM)
endfunction()

# The Windows side of the platform layer, for the installer and the
# uninstaller alike (a program links only what it calls of it).
set(CORVANE_WIN32_PLATFORM_SOURCES
  platform/win32/files.cpp
  platform/win32/process.cpp
  platform/win32/shell.cpp
  platform/win32/dialogs.cpp
  platform/win32/window.cpp
  platform/win32/progress_window.cpp
  platform/win32/font.cpp
  platform/win32/com.cpp
  platform/win32/services.cpp
  platform/win32/registry.cpp
  platform/win32/protected_files.cpp
  platform/win32/held_files.cpp
  platform/win32/system_facts.cpp
  platform/win32/program_start.cpp
)

# The uninstaller, Uninstall.exe: a small program of its own, which the
# installer carries as its sixth payload and writes into the install
# directory. It is built from the sources it needs rather than from
# corvane_logic, whose payload blocks hold it.
set(CORVANE_UNINSTALLER_EXE ${CMAKE_BINARY_DIR}/Uninstall.exe)
add_library(corvane_uninstall_core STATIC
  common/text.cpp
  app/command_line.cpp
  location/folders.cpp
  location/directory_tree.cpp
  install/install_report.cpp
  install/install_journal.cpp
  install/installed_files.cpp
  install/checked_files.cpp
  install/files_in_use.cpp
  install/shared_dlls.cpp
  install/services.cpp
  install/uninstall_entry.cpp
  install/child_environment.cpp
  payload/safe_folders.cpp
  uninstall/uninstall_sequence.cpp
  app/uninstaller.cpp
  platform/process_services.cpp
  platform/gradient.cpp
  platform/display_scale.cpp
  platform/picture_button.cpp
  platform/keyboard_focus.cpp
  ${CORVANE_WIN32_PLATFORM_SOURCES}
)
corvane_own_code(corvane_uninstall_core)
target_link_libraries(corvane_uninstall_core PUBLIC /usr/${CORVANE_TRIPLE}/lib/libz.a shell32 ole32
                      oleaut32 user32 gdi32 advapi32 uuid)
add_executable(CorvaneUninstall WIN32 app/uninstall_main.cpp app/load_config.cpp app/allocation.cpp
               app/uninstall.rc)
corvane_own_code(CorvaneUninstall)
set_property(SOURCE app/uninstall.rc APPEND PROPERTY OBJECT_DEPENDS ${CORVANE_GENERATED_DIR}/corvane.manifest
             ${CORVANE_GENERATED_DIR}/version_resource.h ${CMAKE_SOURCE_DIR}/assets/icon.ico)
target_link_libraries(CorvaneUninstall PRIVATE corvane_uninstall_core)
corvane_load_configuration(CorvaneUninstall)
set_target_properties(CorvaneUninstall PROPERTIES OUTPUT_NAME Uninstall
                                                  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

corvane_logic_library(corvane_logic)
add_subdirectory(payload)
set(CORVANE_DEPS_PREFIX ${CORVANE_DEPS}/${CORVANE_TRIPLE})
target_include_directories(corvane_logic PUBLIC ${CORVANE_DEPS_PREFIX}/include)
target_link_libraries(corvane_logic PUBLIC ${CORVANE_DEPS_PREFIX}/lib/libjpeg.a)

add_library(corvane_platform STATIC ${CORVANE_WIN32_PLATFORM_SOURCES})
corvane_own_code(corvane_platform)
# The window system draws with the layer's gradient and button rules.
target_link_libraries(corvane_platform PUBLIC corvane_logic shell32 ole32 oleaut32 user32 gdi32 advapi32 uuid)

add_executable(CorvaneSetup WIN32 app/main.cpp app/load_config.cpp app/allocation.cpp app/corvane.rc)
corvane_own_code(CorvaneSetup)
corvane_load_configuration(CorvaneSetup)
file(GLOB CORVANE_ASSETS ${CMAKE_SOURCE_DIR}/assets/*.jpg ${CMAKE_SOURCE_DIR}/assets/*.txt)
set_property(SOURCE app/corvane.rc APPEND PROPERTY OBJECT_DEPENDS ${CORVANE_GENERATED_DIR}/corvane.manifest
             ${CORVANE_GENERATED_DIR}/version_resource.h ${CMAKE_SOURCE_DIR}/assets/icon.ico ${CMAKE_SOURCE_DIR}/ui/resources.h ${CORVANE_ASSETS})
target_link_libraries(CorvaneSetup PRIVATE corvane_logic corvane_platform corvane_payloads_kept)

add_subdirectory(tests/wine)
add_subdirectory(bench)
add_subdirectory(tests/e2e)
