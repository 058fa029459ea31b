# Source selection shared by the native build and the MinGW-w64 check.
# Portable folders hold plain C++; a file ending in _posix.cpp or _win.cpp is an
# operating-system body and is compiled only for its own system.
set(TARNHOLT_CORE_DIRS base json logger platform model hreq report glob tmpl bridge app build main)

function(tarnholt_sources out system)
    set(result)
    foreach(dir IN LISTS TARNHOLT_CORE_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
        list(APPEND result ${found})
    endforeach()
    list(FILTER result EXCLUDE REGEX "_main\\.cpp$")
    if(system STREQUAL "POSIX")
        list(FILTER result EXCLUDE REGEX "_win\\.cpp$")
    elseif(system STREQUAL "WIN")
        list(FILTER result EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER result EXCLUDE REGEX "_(posix|win)\\.cpp$")
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()
