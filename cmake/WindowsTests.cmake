# The Windows bodies of the platform layer, built with MinGW-w64 and run under
# Wine by `make test-windows`: what `windows-check` only compiles is executed
# here. Statically linked, so the executables need no MinGW DLLs beside them.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# A child that reports what it was given, for the process tests.
add_executable(tarnholt-echo-args tests/windows/echo_args_main.cpp)
target_compile_options(tarnholt-echo-args PRIVATE -municode)
target_link_options(tarnholt-echo-args PRIVATE -municode -static)
target_link_libraries(tarnholt-echo-args PRIVATE tarnholt_shell)

# The launcher's first steps with a narrow main, as the entry has: what its
# command line and home folder become.
add_executable(tarnholt-start-probe tests/windows/start_probe_main.cpp)
target_link_options(tarnholt-start-probe PRIVATE -static -s)
target_link_libraries(tarnholt-start-probe PRIVATE tarnholt_main)

# The self-update tests' stand-in for the launcher, as on Linux. Stripped: each
# link of a chain reads, downloads and writes the whole file.
add_executable(tarnholt-update-probe tests/updater/update_probe_main.cpp)
target_link_options(tarnholt-update-probe PRIVATE -static -s)
target_link_libraries(tarnholt-update-probe PRIVATE tarnholt_app_updater)

file(GLOB windows_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*_test.cpp)
add_executable(test_windows ${windows_tests} tests/platform/windows_command_line_test.cpp
               tests/shell/single_instance_test.cpp)
target_include_directories(test_windows PRIVATE tests)
target_link_libraries(test_windows PRIVATE tarnholt_app tarnholt_shell_win32 GTest::gtest_main)
target_link_options(test_windows PRIVATE -static)
add_dependencies(test_windows tarnholt-echo-args tarnholt-start-probe tarnholt-update-probe)

# A fake WebView2 runtime and a stand-in for Microsoft's bootstrapper: the
# launcher's window is driven through them under Wine.
add_subdirectory(tests/windows/fake_webview2)
