# Makes one target per row of cmake/Layers.cmake for TARNHOLT_SYSTEM (POSIX or
# WIN): a static library named tarnholt_<folder> ("/" becomes "_"), or the
# program a row names, linked to the layers its row names.
#
# A file ending in _posix.cpp or _win.cpp is an operating-system body, built
# only for its own system; a file ending in _main.cpp is a program's entry and
# belongs to no library. This is the one place that rule lives.

function(tarnholt_os_sources out system)
    set(kept)
    foreach(source IN LISTS ARGN)
        if(source MATCHES "_main\\.cpp$")
            continue()
        elseif(source MATCHES "_posix\\.cpp$" AND NOT system STREQUAL "POSIX")
            continue()
        elseif(source MATCHES "_win\\.cpp$" AND NOT system STREQUAL "WIN")
            continue()
        endif()
        list(APPEND kept ${source})
    endforeach()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(tarnholt_layer_target out folder)
    string(REPLACE "/" "_" name "${folder}")
    set(${out} tarnholt_${name} PARENT_SCOPE)
endfunction()

# TARNHOLT_COMPILE_ONLY makes every layer an object library (the MinGW-w64
# check compiles, links nothing).
function(tarnholt_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT;PROGRAM" "DEPS;SYSTEMS")
    if(arg_SYSTEMS AND NOT TARNHOLT_SYSTEM IN_LIST arg_SYSTEMS)
        return()
    endif()
    set(root src)
    if(arg_ROOT)
        set(root ${arg_ROOT})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/${folder}/*.cpp)
    tarnholt_os_sources(sources ${TARNHOLT_SYSTEM} ${sources})

    tarnholt_layer_target(target ${folder})
    set(scope PUBLIC)
    if(TARNHOLT_COMPILE_ONLY)
        add_library(${target} OBJECT ${sources})
    elseif(arg_PROGRAM)
        set(target ${arg_PROGRAM})
        set(scope PRIVATE)
        add_executable(${target} ${sources})
    else()
        add_library(${target} STATIC ${sources})
    endif()
    target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/${root})
    foreach(dep IN LISTS arg_DEPS)
        tarnholt_layer_target(dep_target ${dep})
        # A layer of the other system only (a front, say) is not built here.
        if(TARGET ${dep_target} AND NOT TARNHOLT_COMPILE_ONLY)
            target_link_libraries(${target} ${scope} ${dep_target})
        endif()
    endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
