# Compiles the portable core with MinGW-w64 so that no POSIX-ism creeps in.
# MinGW must not search /usr/include: only the header-only libraries are
# offered, through a folder of links.
set(winsys ${CMAKE_BINARY_DIR}/winsys)
file(MAKE_DIRECTORY ${winsys})
foreach(lib nlohmann fmt)
    file(CREATE_LINK /usr/include/${lib} ${winsys}/${lib} SYMBOLIC)
endforeach()

tarnholt_sources(PORTABLE_SOURCES WIN)
# The shell's Windows pieces that need no window.
list(APPEND PORTABLE_SOURCES ${CMAKE_SOURCE_DIR}/src/shell/single_instance_win.cpp)

if(TARNHOLT_WINDOWS_PROGRAM OR TARNHOLT_WINDOWS_TESTS)
    include(cmake/WindowsProgram.cmake)
    if(TARNHOLT_WINDOWS_TESTS)
        include(cmake/WindowsTests.cmake)
    endif()
else()
    add_library(tarnholt_portable_check OBJECT ${PORTABLE_SOURCES} ${TARNHOLT_BUILD_INFO_SOURCE})
    target_include_directories(tarnholt_portable_check PRIVATE src)
    target_include_directories(tarnholt_portable_check SYSTEM PRIVATE ${winsys})
    target_compile_definitions(tarnholt_portable_check PRIVATE FMT_HEADER_ONLY UNICODE _UNICODE)
endif()
