# package-linux: tarnholt-launcher-linux-amd64.tar.gz in this tree's package/
# folder, packed by scripts/package-linux.sh from the launcher, its icons and
# resources/linux/. `make package` takes it from the release tree; the install
# test packs the tree it runs in.
set(TARNHOLT_LINUX_PACKAGE ${CMAKE_BINARY_DIR}/package/tarnholt-launcher-linux-amd64.tar.gz)
set(_tarnholt_package_pngs)
foreach(size IN LISTS TARNHOLT_ICON_SIZES)
    tarnholt_icon_png(png ${size})
    list(APPEND _tarnholt_package_pngs ${png})
endforeach()
file(GLOB _tarnholt_package_resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/linux/*)
add_custom_command(
    OUTPUT ${TARNHOLT_LINUX_PACKAGE}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/package-linux.sh $<TARGET_FILE:tarnholt-launcher>
            ${TARNHOLT_GENERATED_RESOURCES_DIR} ${CMAKE_BINARY_DIR}/launcher-version.txt ${TARNHOLT_LINUX_PACKAGE}
    DEPENDS tarnholt-launcher ${_tarnholt_package_pngs} ${_tarnholt_package_resources}
            ${CMAKE_SOURCE_DIR}/resources/icon.svg ${CMAKE_SOURCE_DIR}/scripts/package-linux.sh
            ${CMAKE_BINARY_DIR}/launcher-version.txt
    COMMENT "Packing tarnholt-launcher-linux-amd64.tar.gz"
    VERBATIM)
add_custom_target(package-linux DEPENDS ${TARNHOLT_LINUX_PACKAGE})
