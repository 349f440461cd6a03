# CMake toolchain file: the core and the headless backend as WebAssembly, with Debian's
# emscripten (package emscripten, with node-acorn for its JavaScript optimiser).
#
#   cmake --preset wasm     # SHOWSAVER_WASM_DEPS from scripts/build-wasm-deps.sh
#
# Threads: the headless wave device and the sound player's refill run on threads of their own, so
# the build uses emscripten's pthreads (shared memory; a page needs cross-origin isolation).
# Every thread a program may start is made when the module loads (a pool), because a thread made
# later starts only once the main thread returns to its event loop, and the player's waits on
# the device would never let it. Test programs run in node through CMAKE_CROSSCOMPILING_EMULATOR.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT SHOWSAVER_WASM_DEPS AND DEFINED ENV{SHOWSAVER_WASM_DEPS})
    set(SHOWSAVER_WASM_DEPS "$ENV{SHOWSAVER_WASM_DEPS}")
endif()
set(SHOWSAVER_WASM_DEPS "${SHOWSAVER_WASM_DEPS}" CACHE PATH
    "Prefix holding the WebAssembly builds of the dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SHOWSAVER_WASM_DEPS)
if(SHOWSAVER_WASM_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${SHOWSAVER_WASM_DEPS}")
    list(APPEND CMAKE_PREFIX_PATH "${SHOWSAVER_WASM_DEPS}")
endif()
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# WebAssembly's 128-bit SIMD lets the picture kernels' loops vectorise as they do natively (Fit
# takes half the time; the core computes in integers, so no result moves). Every browser of the
# last years and node have it.
set(CMAKE_C_FLAGS_INIT "-pthread -fexceptions -msimd128")
set(CMAKE_CXX_FLAGS_INIT "-pthread -fexceptions -msimd128")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-pthread -fexceptions -sPTHREAD_POOL_SIZE=6 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1")

# emscripten's link step runs Debian's acorn through node.
set(_showsaver_env env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${_showsaver_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${_showsaver_env})
set(CMAKE_C_LINKER_LAUNCHER ${_showsaver_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${_showsaver_env})
# The programs emscripten writes need node's own fetch switched off (it would try to fetch the
# .wasm beside them instead of reading the file).
find_program(_showsaver_node NAMES node nodejs REQUIRED NO_CACHE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_showsaver_node};--no-experimental-fetch" CACHE STRING "" FORCE)

# wasm-ld, like lld, resolves symbols across archives whatever their order: a link group that the
# other builds rescan needs nothing here.
foreach(_showsaver_lang C CXX)
    set(CMAKE_${_showsaver_lang}_LINK_GROUP_USING_RESCAN_SUPPORTED TRUE)
    set(CMAKE_${_showsaver_lang}_LINK_GROUP_USING_RESCAN "" "")
endforeach()
