# The Windows programs, cross-built with MinGW-w64 and statically linked, so
# they need nothing beside them: tarnholt-launcher.exe (the Win32 window on
# WebView2, the interface embedded) and tarnholt-tool.exe.
target_sources(tarnholt_build PRIVATE ${TARNHOLT_BUILD_INFO_SOURCE})
target_link_libraries(tarnholt_platform PUBLIC z crypt32 bcrypt advapi32 ntdll ole32 uuid shell32 ws2_32)
target_link_libraries(tarnholt_app_client PUBLIC z)
target_link_libraries(tarnholt_shell PUBLIC tarnholt_assets)
target_link_libraries(tarnholt_shell_win32 PUBLIC shlwapi dwmapi wintrust user32 gdi32)
target_include_directories(tarnholt_shell_win32 PRIVATE ${CMAKE_SOURCE_DIR}/resources)

add_executable(tarnholt-launcher WIN32 src/main/launcher_main.cpp)
target_link_options(tarnholt-launcher PRIVATE -static)
target_link_libraries(tarnholt-launcher PRIVATE tarnholt_main tarnholt_shell_win32)
if(COMMAND tarnholt_windows_resources)
    tarnholt_windows_resources(tarnholt-launcher)
endif()

target_link_options(tarnholt-tool PRIVATE -static)
