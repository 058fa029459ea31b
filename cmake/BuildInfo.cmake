# LauncherVersion: the checkout's short revision at configure time.
# BuildTime: "dev", or the local build time (33 characters) in a release build.
execute_process(
    COMMAND git rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE TARNHOLT_LAUNCHER_VERSION
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
if(NOT TARNHOLT_LAUNCHER_VERSION MATCHES "^[0-9a-f]+$")
    set(TARNHOLT_LAUNCHER_VERSION "0000000")
endif()
string(SUBSTRING "${TARNHOLT_LAUNCHER_VERSION}" 0 7 TARNHOLT_LAUNCHER_VERSION)

set(TARNHOLT_BUILD_TIME "dev")
if(TARNHOLT_RELEASE_BUILD)
    execute_process(
        COMMAND date "+%Y-%m-%dT%H:%M:%S.%7N%:z"
        OUTPUT_VARIABLE TARNHOLT_BUILD_TIME
        OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(TARNHOLT_BUILD_INFO_SOURCE ${CMAKE_BINARY_DIR}/generated/build_info.cpp)
configure_file(${CMAKE_SOURCE_DIR}/src/build/build_info.cpp.in ${TARNHOLT_BUILD_INFO_SOURCE} @ONLY)
