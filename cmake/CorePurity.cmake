# The core (everything under src/ except the backends) may include only the C++ standard
# library, libpng, libjpeg, zlib and the seam in src/platform/. This check runs on every build,
# before the core compiles, so a stray <windows.h> or POSIX header fails the build at once.
set(SHOWSAVER_PURITY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckCorePurity.cmake)

function(showsaver_enforce_core_purity target)
    add_custom_target(${target}_purity
        COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/src -P ${SHOWSAVER_PURITY_SCRIPT}
        COMMENT "Checking that the core includes no platform headers"
        VERBATIM)
    add_dependencies(${target} ${target}_purity)
endfunction()
