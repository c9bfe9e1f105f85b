# Compile settings shared by our own targets in every build.

# Sources are UTF-8; every string literal is GBK at run time, in the host build
# too, so tests compare the very bytes the product uses.
set(CORVANE_TEXT_FLAGS -finput-charset=UTF-8 -fexec-charset=GBK)

# Applies our warning and text settings to a target of our own code, gives its
# C and C++ sources the product's version as CORVANE_VERSION (a string literal
# such as "1.0.0.0", cmake/Version.cmake), and lets its resource script find
# the generated version header and manifest.
function(corvane_own_code target)
  target_compile_options(${target} PRIVATE ${CORVANE_TEXT_FLAGS} -Wall -Wextra -Werror
                                           $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  target_compile_definitions(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:C,CXX>:CORVANE_VERSION=\"${CORVANE_VERSION}\">")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CORVANE_GENERATED_DIR})
endfunction()

# The portable logic of every subsystem; each folder adds its sources.
function(corvane_logic_library name)
  add_library(${name} STATIC
    common/text.cpp
    platform/process_services.cpp
    app/command_line.cpp
    location/folders.cpp
    location/directory_tree.cpp
    location/install_path.cpp
    app/path_page.cpp
    app/page_flow.cpp
    app/buttons.cpp
    payload/payload_store.cpp
    payload/archive.cpp
    payload/safe_folders.cpp
    payload/held_payload.cpp
    install/services.cpp
    install/grid_control.cpp
    install/install_report.cpp
    install/installed_files.cpp
    install/checked_files.cpp
    install/files_in_use.cpp
    install/shared_dlls.cpp
    install/uninstall_entry.cpp
    install/installation_record.cpp
    install/install_journal.cpp
    install/application_files.cpp
    install/install_sequence.cpp
    install/child_environment.cpp
    install/install_folder.cpp
    uninstall/uninstall_sequence.cpp
    app/uninstaller.cpp
    app/wizard_state.cpp
    platform/gradient.cpp
    platform/display_scale.cpp
    ui/jpeg.cpp
    platform/picture_button.cpp
    platform/keyboard_focus.cpp
    ui/window_layer.cpp
    ui/window_layout.cpp
  )
  corvane_own_code(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  # Payload blocks (payload/CMakeLists.txt); zlib and minizip for the archive,
  # statically for Windows (never libz.dll.a).
  target_link_libraries(${name} PUBLIC corvane_payloads)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    target_include_directories(${name} SYSTEM PUBLIC ${CORVANE_DEPS}/${CORVANE_TRIPLE}/include)
    target_link_libraries(${name} PUBLIC ${CORVANE_DEPS}/${CORVANE_TRIPLE}/lib/libminizip.a
                                         /usr/${CORVANE_TRIPLE}/lib/libz.a)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CORVANE_MINIZIP REQUIRED IMPORTED_TARGET minizip)
    find_package(ZLIB REQUIRED)
    target_link_libraries(${name} PUBLIC PkgConfig::CORVANE_MINIZIP ZLIB::ZLIB)
  endif()
endfunction()
