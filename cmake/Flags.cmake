# Compile settings shared by our own targets in every build.

# Sources are UTF-8; every string literal is GBK at run time, in the host build
# too, so tests compare the very bytes the product uses.
set(CORVANE_TEXT_FLAGS -finput-charset=UTF-8 -fexec-charset=GBK)

# Applies our warning and text settings to a target of our own code.
function(corvane_own_code target)
  target_compile_options(${target} PRIVATE ${CORVANE_TEXT_FLAGS} -Wall -Wextra -Werror
                                           $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# The portable logic of every subsystem; each folder adds its sources.
function(corvane_logic_library name)
  add_library(${name} STATIC
    common/text.cpp
    app/process_services.cpp
    location/special_folders.cpp
    location/directory_tree.cpp
    app/wizard_state.cpp
    ui/gradient.cpp
    ui/jpeg.cpp
    ui/picture_button.cpp
    ui/window_layer.cpp
    ui/window_layout.cpp
  )
  corvane_own_code(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
