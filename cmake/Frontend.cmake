# The interface: frontend/ built with Vite into this build tree and compiled
# into the programs as the tarnholt_assets library (src/shell/assets.h).
#
# node_modules stays in frontend/ and is shared by every build tree. A lock on
# the frontend folder keeps one tree's `npm ci` from pulling the packages away
# under another tree's build or test run, and a tree that sees a new
# package-lock.json reinstalls only if no other tree has done so since.

find_program(TARNHOLT_NODE node)
find_program(TARNHOLT_NPM npm)
if(NOT TARNHOLT_NPM OR NOT TARNHOLT_NODE)
    message(FATAL_ERROR "Building the interface needs Node.js 18 or later and npm, which were not found "
                        "(Debian: apt-get install nodejs npm; `make deps` installs them).")
endif()
execute_process(COMMAND ${TARNHOLT_NODE} --version OUTPUT_VARIABLE TARNHOLT_NODE_VERSION
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^v" "" TARNHOLT_NODE_VERSION "${TARNHOLT_NODE_VERSION}")
if(TARNHOLT_NODE_VERSION VERSION_LESS 18)
    message(FATAL_ERROR "Building the interface needs Node.js 18 or later; ${TARNHOLT_NODE} is ${TARNHOLT_NODE_VERSION}.")
endif()

get_filename_component(TARNHOLT_FRONTEND_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../frontend ABSOLUTE)
get_filename_component(TARNHOLT_SOURCE_SRC ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)
set(TARNHOLT_FRONTEND_BINARY ${CMAKE_BINARY_DIR}/frontend)
# The built files; tests compare the embedded bytes with them.
set(TARNHOLT_FRONTEND_DIST ${TARNHOLT_FRONTEND_BINARY}/dist)
file(MAKE_DIRECTORY ${TARNHOLT_FRONTEND_BINARY})

set(_npm_stamp ${TARNHOLT_FRONTEND_BINARY}/npm-ci.stamp)
set(_build_stamp ${TARNHOLT_FRONTEND_BINARY}/build.stamp)
set(_embedded_source ${TARNHOLT_FRONTEND_BINARY}/embedded_assets.cpp)

# A stamp outlives a node_modules that was deleted by hand: install again.
if(NOT EXISTS ${TARNHOLT_FRONTEND_SOURCE}/node_modules/.package-lock.json)
    file(REMOVE ${_npm_stamp})
endif()

find_program(TARNHOLT_FLOCK flock)
if(TARNHOLT_FLOCK)
    set(_installing ${TARNHOLT_FLOCK} --exclusive ${TARNHOLT_FRONTEND_SOURCE})
    set(_using ${TARNHOLT_FLOCK} --shared ${TARNHOLT_FRONTEND_SOURCE})
else()
    set(_installing "")
    set(_using "")
endif()

# npm writes node_modules/.package-lock.json last, so one newer than the lock
# file is a finished install of it.
add_custom_command(
    OUTPUT ${_npm_stamp}
    COMMAND ${_installing} sh -c "test node_modules/.package-lock.json -nt package-lock.json || exec \"$0\" ci --no-audit --no-fund"
            ${TARNHOLT_NPM}
    COMMAND ${CMAKE_COMMAND} -E touch ${_npm_stamp}
    DEPENDS ${TARNHOLT_FRONTEND_SOURCE}/package-lock.json
    WORKING_DIRECTORY ${TARNHOLT_FRONTEND_SOURCE}
    COMMENT "Installing the interface's npm packages"
    VERBATIM)

file(GLOB_RECURSE _frontend_inputs CONFIGURE_DEPENDS
     ${TARNHOLT_FRONTEND_SOURCE}/src/*
     ${TARNHOLT_FRONTEND_SOURCE}/public/*)
list(APPEND _frontend_inputs
     ${TARNHOLT_FRONTEND_SOURCE}/index.html
     ${TARNHOLT_FRONTEND_SOURCE}/package.json
     ${TARNHOLT_FRONTEND_SOURCE}/tsconfig.json
     ${TARNHOLT_FRONTEND_SOURCE}/vite.config.ts)

add_custom_command(
    OUTPUT ${_build_stamp}
    COMMAND ${_using} ${TARNHOLT_NPM} run build -- --outDir ${TARNHOLT_FRONTEND_DIST} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${_build_stamp}
    DEPENDS ${_frontend_inputs} ${_npm_stamp}
    WORKING_DIRECTORY ${TARNHOLT_FRONTEND_SOURCE}
    COMMENT "Building the interface"
    VERBATIM)

if(WIN32)
    set(_embed_coff ON)
else()
    set(_embed_coff OFF)
endif()
# Written anew after every build of the interface, even when the file list is
# the same: the compiler does not see the bytes it pulls in, only this file's age.
add_custom_command(
    OUTPUT ${_embedded_source}
    COMMAND ${CMAKE_COMMAND} -DDIST=${TARNHOLT_FRONTEND_DIST} -DOUTPUT=${_embedded_source}
            -DCOFF=${_embed_coff} -P ${CMAKE_CURRENT_LIST_DIR}/EmbedAssets.cmake
    DEPENDS ${_build_stamp} ${CMAKE_CURRENT_LIST_DIR}/EmbedAssets.cmake
    COMMENT "Embedding the interface"
    VERBATIM)

add_library(tarnholt_assets STATIC ${_embedded_source} ${TARNHOLT_SOURCE_SRC}/shell/assets.h)
target_include_directories(tarnholt_assets PUBLIC ${TARNHOLT_SOURCE_SRC})

add_test(NAME frontend.vitest COMMAND ${_using} ${TARNHOLT_NPM} test WORKING_DIRECTORY ${TARNHOLT_FRONTEND_SOURCE})
set_tests_properties(frontend.vitest PROPERTIES LABELS frontend TIMEOUT 300)
