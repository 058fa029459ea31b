# The launcher's icon and its Windows resources, generated at build time from
# resources/ into ${CMAKE_BINARY_DIR}/resources (never committed):
#
#   tarnholt_icon_png(<out-var> <size>)   path of icon.svg drawn at <size> px
#                                         (16 32 48 64 128 256); the target
#                                         tarnholt_icon builds them all
#   tarnholt_windows_resources(<target>)  compiles tarnholt-launcher.rc (manifest,
#                                         icon group TARNHOLT_ICON_ID, version
#                                         from VERSION) into <target>
#
# Include from the top-level directory: enable_language(RC) has to run there.
include_guard(GLOBAL)

get_filename_component(TARNHOLT_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources ABSOLUTE)
set(TARNHOLT_GENERATED_RESOURCES_DIR ${CMAKE_BINARY_DIR}/resources)
set(TARNHOLT_ICON_SIZES 16 32 48 64 128 256)

find_program(TARNHOLT_RSVG_CONVERT rsvg-convert REQUIRED)

set(_tarnholt_icon_svg ${TARNHOLT_RESOURCES_DIR}/icon.svg)
set(_tarnholt_icon_pngs)
foreach(size IN LISTS TARNHOLT_ICON_SIZES)
    set(png ${TARNHOLT_GENERATED_RESOURCES_DIR}/tarnholt-launcher-${size}.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNHOLT_GENERATED_RESOURCES_DIR}
        COMMAND ${TARNHOLT_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${_tarnholt_icon_svg}
        DEPENDS ${_tarnholt_icon_svg}
        COMMENT "Drawing the launcher icon at ${size} px"
        VERBATIM)
    list(APPEND _tarnholt_icon_pngs ${png})
endforeach()
add_custom_target(tarnholt_icon DEPENDS ${_tarnholt_icon_pngs})

function(tarnholt_icon_png out_var size)
    if(NOT size IN_LIST TARNHOLT_ICON_SIZES)
        message(FATAL_ERROR "tarnholt_icon_png: no ${size} px icon (sizes: ${TARNHOLT_ICON_SIZES})")
    endif()
    set(${out_var} ${TARNHOLT_GENERATED_RESOURCES_DIR}/tarnholt-launcher-${size}.png PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    return()
endif()

enable_language(RC)
find_program(TARNHOLT_ICOTOOL icotool REQUIRED)

# Five images in the group; 256 px stays PNG inside the .ico (as Windows
# expects at that size), the small ones become 32-bit bitmaps.
set(TARNHOLT_WINDOWS_ICO ${TARNHOLT_GENERATED_RESOURCES_DIR}/tarnholt-launcher.ico)
set(_tarnholt_ico_args)
set(_tarnholt_ico_pngs)
foreach(size 16 32 48 64 256)
    tarnholt_icon_png(png ${size})
    list(APPEND _tarnholt_ico_pngs ${png})
    if(size EQUAL 256)
        list(APPEND _tarnholt_ico_args --raw=${png})
    else()
        list(APPEND _tarnholt_ico_args ${png})
    endif()
endforeach()
add_custom_command(
    OUTPUT ${TARNHOLT_WINDOWS_ICO}
    COMMAND ${TARNHOLT_ICOTOOL} --create --output=${TARNHOLT_WINDOWS_ICO} ${_tarnholt_ico_args}
    DEPENDS ${_tarnholt_ico_pngs}
    COMMENT "Packing tarnholt-launcher.ico"
    VERBATIM)
add_custom_target(tarnholt_windows_icon DEPENDS ${TARNHOLT_WINDOWS_ICO})

# The version block's numbers and texts, from VERSION.
set(TARNHOLT_VERSION_HEADER ${TARNHOLT_GENERATED_RESOURCES_DIR}/tarnholt_version.h)
string(REPLACE "." "," _tarnholt_version_commas "${TARNHOLT_PRODUCT_VERSION}")
file(CONFIGURE OUTPUT ${TARNHOLT_VERSION_HEADER} CONTENT "/* Generated from VERSION by cmake/WindowsResources.cmake. */
#define TARNHOLT_VERSION_NUMBERS ${_tarnholt_version_commas},0
#define TARNHOLT_FILE_VERSION_TEXT \"${TARNHOLT_PRODUCT_VERSION}.0\"
#define TARNHOLT_PRODUCT_VERSION_TEXT \"${TARNHOLT_PRODUCT_VERSION}\"
")

function(tarnholt_windows_resources target)
    set(rc ${TARNHOLT_RESOURCES_DIR}/tarnholt-launcher.rc)
    target_sources(${target} PRIVATE ${rc})
    # windres records no dependencies of its own: name what the script pulls in,
    # so a changed SVG or manifest rebuilds the resource object.
    set(pulled_in ${TARNHOLT_WINDOWS_ICO} ${TARNHOLT_RESOURCES_DIR}/tarnholt-launcher.manifest
        ${TARNHOLT_RESOURCES_DIR}/resource_ids.h ${TARNHOLT_VERSION_HEADER})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        INCLUDE_DIRECTORIES ${TARNHOLT_GENERATED_RESOURCES_DIR}
        OBJECT_DEPENDS "${pulled_in}")
    # For the code that loads the icon by TARNHOLT_ICON_ID.
    target_include_directories(${target} PRIVATE ${TARNHOLT_RESOURCES_DIR})
    add_dependencies(${target} tarnholt_windows_icon)
endfunction()
