# The Windows programs, cross-built with MinGW-w64 and statically linked, so
# they need nothing beside them: tarnholt-launcher.exe (the Win32 window on
# WebView2, the interface embedded) and tarnholt-tool.exe.
add_library(tarnholt_win STATIC ${PORTABLE_SOURCES} ${TARNHOLT_BUILD_INFO_SOURCE})
target_include_directories(tarnholt_win PUBLIC src)
target_include_directories(tarnholt_win SYSTEM PUBLIC ${winsys})
target_compile_definitions(tarnholt_win PUBLIC FMT_HEADER_ONLY UNICODE _UNICODE)
target_link_libraries(tarnholt_win PUBLIC z crypt32 bcrypt advapi32 ntdll ole32 uuid shell32 ws2_32)

include(cmake/Frontend.cmake)

# Shared shell pieces (page messages, dispatch) and the Win32 window.
file(GLOB shell_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp
     ${CMAKE_SOURCE_DIR}/src/shell/win32/*.cpp)
list(FILTER shell_sources EXCLUDE REGEX "_(posix|win)\\.cpp$")
add_library(tarnholt_shell_win32 STATIC ${shell_sources})
target_link_libraries(tarnholt_shell_win32 PUBLIC tarnholt_win tarnholt_assets shlwapi dwmapi wintrust user32 gdi32)
target_include_directories(tarnholt_shell_win32 PRIVATE ${CMAKE_SOURCE_DIR}/resources)

add_executable(tarnholt-launcher WIN32 src/main/launcher_main.cpp)
target_link_options(tarnholt-launcher PRIVATE -static)
target_link_libraries(tarnholt-launcher PRIVATE tarnholt_shell_win32)
if(COMMAND tarnholt_windows_resources)
    tarnholt_windows_resources(tarnholt-launcher)
endif()

file(GLOB tool_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/tarnholt-tool/*.cpp)
# Publishing (libzip, POSIX files) is an operator's job on Linux; check-cdn stays.
list(FILTER tool_sources EXCLUDE REGEX "publish_command\\.cpp$")
add_executable(tarnholt-tool ${tool_sources})
target_compile_definitions(tarnholt-tool PRIVATE TARNHOLT_TOOL_WITHOUT_PUBLISH)
target_include_directories(tarnholt-tool PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_options(tarnholt-tool PRIVATE -static)
target_link_libraries(tarnholt-tool PRIVATE tarnholt_win)
