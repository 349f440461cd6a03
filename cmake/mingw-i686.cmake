# CMake toolchain file: cross-build for 32-bit Windows with Debian's
# MinGW-w64 i686 compilers (packages gcc/g++-mingw-w64-i686).
#
#   cmake -S . -B build-win \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
#         -DSHOWSAVER_WIN_DEPS=/path/to/prefix      # from scripts/build-win-deps.sh
#
# Executables are linked fully static (libgcc, libstdc++, winpthread), so no
# MinGW runtime DLL has to ship beside them. Tests registered with
# add_test() run under Wine through scripts/wine-run (set as the
# cross-compiling emulator).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_showsaver_triple i686-w64-mingw32)

# Prefer the posix thread model: std::thread / std::mutex need it with
# Debian's MinGW GCC 12 (the win32 variant lacks them).
find_program(_showsaver_cxx NAMES ${_showsaver_triple}-g++-posix ${_showsaver_triple}-g++ NO_CACHE)
find_program(_showsaver_cc  NAMES ${_showsaver_triple}-gcc-posix ${_showsaver_triple}-gcc NO_CACHE)
if(NOT _showsaver_cxx OR NOT _showsaver_cc)
  message(FATAL_ERROR "MinGW-w64 i686 compilers not found: run scripts/install-win-toolchain.sh")
endif()
set(CMAKE_C_COMPILER   "${_showsaver_cc}")
set(CMAKE_CXX_COMPILER "${_showsaver_cxx}")
set(CMAKE_RC_COMPILER  ${_showsaver_triple}-windres)
set(CMAKE_AR     ${_showsaver_triple}-ar     CACHE FILEPATH "")
set(CMAKE_RANLIB ${_showsaver_triple}-ranlib CACHE FILEPATH "")

# Dependency prefix (zlib, libpng, libjpeg-turbo, googletest): a cache
# variable, or the environment variable of the same name. It is forwarded
# to try_compile() projects, which re-read this file.
if(NOT SHOWSAVER_WIN_DEPS AND DEFINED ENV{SHOWSAVER_WIN_DEPS})
  set(SHOWSAVER_WIN_DEPS "$ENV{SHOWSAVER_WIN_DEPS}")
endif()
set(SHOWSAVER_WIN_DEPS "${SHOWSAVER_WIN_DEPS}" CACHE PATH
    "Prefix holding the Windows (i686) builds of the dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SHOWSAVER_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_showsaver_triple})
if(SHOWSAVER_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${SHOWSAVER_WIN_DEPS}")
  list(APPEND CMAKE_PREFIX_PATH "${SHOWSAVER_WIN_DEPS}")
  # pkg-config, should a consumer use it, sees only the target's .pc files.
  set(ENV{PKG_CONFIG_LIBDIR} "${SHOWSAVER_WIN_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# Programs come from the host; headers, libraries and packages only from
# the target roots above.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: never pick an import library (.dll.a) by accident.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# No MinGW runtime DLLs (libgcc_s_dw2-1, libstdc++-6, libwinpthread-1).
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest (and add_custom_command on built tools) run target programs here.
get_filename_component(_showsaver_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_showsaver_wine_run}")
