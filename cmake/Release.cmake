# Release builds: the programs that users download are stripped, and their debug information is
# kept beside them (PROGRAM.debug), tied to the program by a GNU debug link and the linker's build
# id, so that a crash report from a user's machine can still be read:
#
#   gdb -ex 'symbol-file showsaver.scr.debug' showsaver.scr      (or objdump -s -j .gnu_debuglink)
option(SHOWSAVER_SPLIT_DEBUG "Strip shipped programs and keep their debug information beside them" OFF)

function(showsaver_split_debug target)
    if(NOT SHOWSAVER_SPLIT_DEBUG)
        return()
    endif()
    if(NOT CMAKE_OBJCOPY)
        message(FATAL_ERROR "SHOWSAVER_SPLIT_DEBUG needs objcopy (binutils)")
    endif()
    target_link_options(${target} PRIVATE -Wl,--build-id)
    # The debug link names the debug file without its folder: the two are shipped side by side.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all $<TARGET_FILE_NAME:${target}>
        COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        COMMENT "Keeping the debug information of ${target} beside it"
        VERBATIM)
endfunction()

# Man pages made from a program's own --help and --version by help2man, so they cannot drift from
# what the program says. Installed gzipped, as Debian keeps them.
option(SHOWSAVER_MAN_PAGES "Make man pages from the programs' --help (needs help2man)" OFF)

function(showsaver_man_page target component description)
    if(NOT SHOWSAVER_MAN_PAGES)
        return()
    endif()
    find_program(SHOWSAVER_HELP2MAN help2man REQUIRED)
    find_program(SHOWSAVER_GZIP gzip REQUIRED)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    # What --help does not say (the files a program uses, examples) comes from TARGET.h2m beside
    # its sources, in help2man's include format.
    set(include ${CMAKE_CURRENT_SOURCE_DIR}/${target}.h2m)
    set(include_option "")
    if(EXISTS ${include})
        set(include_option --include=${include})
    endif()
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${SHOWSAVER_HELP2MAN} --no-info --section=1 --name=${description}
            ${include_option} --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${SHOWSAVER_GZIP} -9nf ${page}
        DEPENDS ${target} $<$<BOOL:${include_option}>:${include}>
        COMMENT "Man page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# A shipped Linux program: stripped with its debug file beside it, installed with a man page, in
# the package COMPONENT names (player or tools: cmake/Packaging.cmake).
function(showsaver_ship_program target component description)
    showsaver_split_debug(${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    showsaver_man_page(${target} ${component} "${description}")
endfunction()
