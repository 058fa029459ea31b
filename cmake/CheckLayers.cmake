# Holds the tree to cmake/Layers.cmake:
#   cmake -DTARNHOLT_SOURCE=<checkout> -P cmake/CheckLayers.cmake
# Fails when a row names a layer that is not a row above it, when a source
# folder belongs to no layer, or when a file includes a header of a layer its
# row does not name. Includes that name no layer (the system's, a program's
# own "commands.h") are not the table's business.
cmake_minimum_required(VERSION 3.25)
if(NOT TARNHOLT_SOURCE)
    get_filename_component(TARNHOLT_SOURCE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()

set(layers)
set(problems)

function(tarnholt_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT;PROGRAM" "DEPS;SYSTEMS")
    set(root src)
    if(arg_ROOT)
        set(root ${arg_ROOT})
    endif()
    foreach(dep IN LISTS arg_DEPS)
        if(NOT dep IN_LIST layers)
            set(problems "${problems}\n  ${folder} names ${dep}, which is not a row above it" PARENT_SCOPE)
        endif()
    endforeach()
    set(layers ${layers} ${folder} PARENT_SCOPE)
    set(root_of_${folder} ${root} PARENT_SCOPE)
    set(deps_of_${folder} ${arg_DEPS} PARENT_SCOPE)
endfunction()

include(${TARNHOLT_SOURCE}/cmake/Layers.cmake)

# Every folder that holds sources is a row.
file(GLOB_RECURSE src_files RELATIVE ${TARNHOLT_SOURCE} ${TARNHOLT_SOURCE}/src/*.h ${TARNHOLT_SOURCE}/src/*.cpp
     ${TARNHOLT_SOURCE}/src/*.in ${TARNHOLT_SOURCE}/tools/*.h ${TARNHOLT_SOURCE}/tools/*.cpp)
set(known_dirs)
foreach(layer IN LISTS layers)
    list(APPEND known_dirs ${root_of_${layer}}/${layer})
endforeach()
foreach(file IN LISTS src_files)
    get_filename_component(dir ${file} DIRECTORY)
    if(NOT dir IN_LIST known_dirs)
        string(APPEND problems "\n  ${file} lies in ${dir}, which is no layer's folder")
    endif()
endforeach()

# The longest layer folder an include path starts with, or "" for none.
function(layer_of_include out path)
    set(best "")
    string(LENGTH "" best_length)
    foreach(layer IN LISTS layers)
        string(LENGTH "${layer}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${layer}/" AND length GREATER best_length)
            set(best ${layer})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(layer IN LISTS layers)
    set(dir ${TARNHOLT_SOURCE}/${root_of_${layer}}/${layer})
    file(GLOB files RELATIVE ${TARNHOLT_SOURCE} ${dir}/*.h ${dir}/*.cpp ${dir}/*.in)
    foreach(file IN LISTS files)
        math(EXPR checked "${checked} + 1")
        file(STRINGS ${TARNHOLT_SOURCE}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" path "${line}")
            layer_of_include(target "${path}")
            if(target STREQUAL "" OR target STREQUAL layer OR target IN_LIST deps_of_${layer})
                continue()
            endif()
            string(APPEND problems "\n  ${file} includes ${path}: ${layer} does not name ${target}")
        endforeach()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "The layers of cmake/Layers.cmake are broken:${problems}")
endif()
message(STATUS "layers: ${checked} files keep to the table")
