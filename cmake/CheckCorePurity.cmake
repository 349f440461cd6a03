# Run as: cmake -DSOURCE_ROOT=<src> -P CheckCorePurity.cmake
# Fails when a core file includes anything but standard headers, the picture libraries or the seam,
# or when a file of the seam itself (platform/, the backends apart) includes anything but standard
# headers and the seam: a backend must be able to take the seam without the core.
file(GLOB_RECURSE core_files RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/*.h ${SOURCE_ROOT}/*.cpp)
set(allowed_library_headers png.h pngconf.h jpeglib.h jerror.h jconfig.h jmorecfg.h zlib.h)
# The vector intrinsics headers (xmmintrin.h, emmintrin.h, immintrin.h ..., arm_neon.h,
# WebAssembly's wasm_simd128.h) come with
# the compiler, as the standard headers do, and tie code to a processor, not to a system or a
# library: the core and the seam may use them like standard headers.
set(compiler_header_pattern "^([a-z0-9]*intrin|arm_neon|wasm_simd128)\\.h$")
set(violations "")
foreach(rel IN LISTS core_files)
    if(rel MATCHES "^platform/(headless|win32|sdl)/")
        continue()
    endif()
    set(in_seam FALSE)
    if(rel MATCHES "^platform/")
        set(in_seam TRUE)
    endif()
    file(STRINGS ${SOURCE_ROOT}/${rel} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        if(line MATCHES "<([^>]+)>")
            set(header ${CMAKE_MATCH_1})
            # C++ standard headers have no extension; the C library comes through <cxxx>.
            if(NOT header MATCHES "\\." OR header MATCHES "${compiler_header_pattern}")
                continue()
            endif()
            list(FIND allowed_library_headers ${header} found)
            if(found EQUAL -1 OR in_seam)
                list(APPEND violations "${rel}: ${line}")
            endif()
        elseif(line MATCHES "\"([^\"]+)\"")
            set(header ${CMAKE_MATCH_1})
            if(header MATCHES "(^|/)(headless|win32|sdl)/")
                list(APPEND violations "${rel}: ${line}")
            elseif(in_seam AND NOT header MATCHES "^platform/")
                list(APPEND violations "${rel}: ${line}")
            endif()
        endif()
    endforeach()
endforeach()
if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Core files include platform headers, or the seam includes the core:\n  ${text}")
endif()
