# kLauncherVersion: the checkout's short revision at configure time.
# kBuildTime: "dev", or the local build time (33 characters) in a release build.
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

# What this build tree makes, for the packaging step: product version and revision.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/launcher-version.txt
     CONTENT "${TARNHOLT_PRODUCT_VERSION} ${TARNHOLT_LAUNCHER_VERSION}\n")

set(TARNHOLT_BUILD_TIME "dev")
if(TARNHOLT_RELEASE_BUILD)
    execute_process(
        COMMAND date "+%Y-%m-%dT%H:%M:%S.%7N%:z"
        OUTPUT_VARIABLE TARNHOLT_BUILD_TIME
        OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(TARNHOLT_BUILD_INFO_SOURCE ${CMAKE_BINARY_DIR}/generated/build_info.cpp)
configure_file(${CMAKE_SOURCE_DIR}/src/build/build_info.cpp.in ${TARNHOLT_BUILD_INFO_SOURCE} @ONLY)

# The network's base addresses, compiled in; a development build also takes
# overrides from the file named by $TARNHOLT_NETWORK.
set(TARNHOLT_ACCOUNT_API_BASE "https://account.tarnholt.net" CACHE STRING "Account service")
set(TARNHOLT_SESSION_SERVER_BASE "https://session.tarnholt.net" CACHE STRING "Session service")
set(TARNHOLT_CDN_BASE "https://cdn.tarnholt.net" CACHE STRING "Content delivery service")
set(TARNHOLT_LAUNCHER_SITE_BASE "https://launcher.tarnholt.net" CACHE STRING "Launcher site")
set(TARNHOLT_SKIN_SERVICE_BASE "https://skins.tarnholt.net" CACHE STRING "Player head images")
set(TARNHOLT_IMAGE_PROXY_BASE "https://images.tarnholt.net" CACHE STRING "Image-resizing proxy")
set(TARNHOLT_DIRECT_IMAGE_HOST "media.tarnholt.net" CACHE STRING "Image host served directly")
set(TARNHOLT_PASTE_SERVICE_BASE "https://paste.tarnholt.net" CACHE STRING "Paste service")
set(TARNHOLT_SUPPORT_CHAT_URL "https://support.tarnholt.net/chat" CACHE STRING "Support chat")
set(TARNHOLT_WEBSITE_BASE "https://tarnholt.net" CACHE STRING "Website")
set(TARNHOLT_ERROR_REPORT_DSN "https://launcher@errors.tarnholt.net/2" CACHE STRING "Error-report service DSN")
set(TARNHOLT_WEBVIEW_RUNTIME_INSTALLER "https://go.microsoft.com/fwlink/p/?LinkId=2124703" CACHE STRING
    "Microsoft's WebView2 Evergreen bootstrapper (Windows)")
set(TARNHOLT_NETWORK_SOURCE ${CMAKE_BINARY_DIR}/generated/network_defaults.cpp)
configure_file(${CMAKE_SOURCE_DIR}/src/build/network_defaults.cpp.in ${TARNHOLT_NETWORK_SOURCE} @ONLY)
list(APPEND TARNHOLT_BUILD_INFO_SOURCE ${TARNHOLT_NETWORK_SOURCE})
