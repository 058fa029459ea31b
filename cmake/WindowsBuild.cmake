# The layers built with MinGW-w64 for Windows: compiled only (windows-check,
# so that no POSIX-ism creeps in), or as the Windows programs and their tests.
# MinGW must not search /usr/include: only the header-only libraries are
# offered, through a folder of links.
set(winsys ${CMAKE_BINARY_DIR}/winsys)
file(MAKE_DIRECTORY ${winsys})
foreach(lib nlohmann fmt)
    file(CREATE_LINK /usr/include/${lib} ${winsys}/${lib} SYMBOLIC)
endforeach()
include_directories(SYSTEM ${winsys})
add_compile_definitions(FMT_HEADER_ONLY UNICODE _UNICODE)

set(TARNHOLT_SYSTEM WIN)
if(TARNHOLT_WINDOWS_PROGRAM OR TARNHOLT_WINDOWS_TESTS)
    include(cmake/Frontend.cmake)
    include(cmake/LayerLibraries.cmake)
    include(cmake/WindowsProgram.cmake)
    if(TARNHOLT_WINDOWS_TESTS)
        include(cmake/WindowsTests.cmake)
    endif()
else()
    set(TARNHOLT_COMPILE_ONLY ON)
    include(cmake/LayerLibraries.cmake)
    target_sources(tarnholt_build PRIVATE ${TARNHOLT_BUILD_INFO_SOURCE})
    target_include_directories(tarnholt_shell_win32 PRIVATE ${CMAKE_SOURCE_DIR}/resources)
endif()
