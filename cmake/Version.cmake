# One version for every program: the newest tag vMAJOR.MINOR.PATCH reachable from HEAD, as
# `git describe` gives it (v0.2.0, or v0.2.0-5-gabc1234 five commits later), or the project's own
# version when there is no repository or no tag (a source tarball, a shallow clone).
#
# Sets SHOWSAVER_VERSION (the text every --version prints), SHOWSAVER_VERSION_MAJOR, _MINOR,
# _PATCH and _TWEAK (commits since the tag; the fourth number of the Windows version record) and
# writes showsaver_version.h into the build tree for the programs and the resource script.
set(SHOWSAVER_VERSION "" CACHE STRING "Override the version taken from the repository's tag")

function(showsaver_detect_version)
    set(text "${SHOWSAVER_VERSION}")
    if(text STREQUAL "")
        find_package(Git QUIET)
        if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
            execute_process(
                COMMAND "${GIT_EXECUTABLE}" describe --tags --match "v[0-9]*.[0-9]*.[0-9]*"
                WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE described_status ERROR_QUIET)
            if(described_status EQUAL 0)
                string(REGEX REPLACE "^v" "" text "${described}")
            endif()
        endif()
    endif()
    if(text STREQUAL "")
        set(text "${PROJECT_VERSION}")
    endif()
    if(NOT text MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(-([0-9]+)-g[0-9a-f]+)?$")
        message(FATAL_ERROR "version '${text}' is not MAJOR.MINOR.PATCH[-N-gHASH]")
    endif()
    set(tweak 0)
    if(CMAKE_MATCH_5)
        set(tweak ${CMAKE_MATCH_5})
    endif()
    set(SHOWSAVER_VERSION_TEXT "${text}" PARENT_SCOPE)
    set(SHOWSAVER_VERSION_MAJOR ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(SHOWSAVER_VERSION_MINOR ${CMAKE_MATCH_2} PARENT_SCOPE)
    set(SHOWSAVER_VERSION_PATCH ${CMAKE_MATCH_3} PARENT_SCOPE)
    set(SHOWSAVER_VERSION_TWEAK ${tweak} PARENT_SCOPE)
endfunction()

showsaver_detect_version()
set(SHOWSAVER_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/showsaver_version.h.in"
    "${SHOWSAVER_GENERATED_DIR}/showsaver_version.h" @ONLY)
message(STATUS "showsaver version ${SHOWSAVER_VERSION_TEXT}")
