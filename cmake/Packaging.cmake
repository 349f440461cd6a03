# The Debian package of the Linux side (cpack -G DEB in a release build): the programs, their man
# pages, whatever else the build installs (the Linux player's XScreenSaver config and desktop
# entry), and, when the release's Windows player is given, that player and the demo show packed
# onto it, in PREFIX/share/showsaver/, where showpack looks for its default player.
set(SHOWSAVER_WINDOWS_PLAYER "" CACHE FILEPATH
    "The release's showsaver.scr, shipped in the package as showpack's default player")

if(SHOWSAVER_WINDOWS_PLAYER)
    if(NOT EXISTS "${SHOWSAVER_WINDOWS_PLAYER}")
        message(FATAL_ERROR "SHOWSAVER_WINDOWS_PLAYER: no file ${SHOWSAVER_WINDOWS_PLAYER}")
    endif()
    set(demo_dir ${PROJECT_BINARY_DIR}/demo-release)
    add_custom_command(OUTPUT ${demo_dir}/demo.scr
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/pack-demo.sh ${PROJECT_BINARY_DIR}/tools ${demo_dir}
            --player ${SHOWSAVER_WINDOWS_PLAYER}
        DEPENDS showpack make_demo_files ${SHOWSAVER_WINDOWS_PLAYER}
            ${PROJECT_SOURCE_DIR}/scripts/pack-demo.sh
        COMMENT "The demo show on the release player"
        VERBATIM)
    add_custom_target(demo_show ALL DEPENDS ${demo_dir}/demo.scr)
    install(FILES ${SHOWSAVER_WINDOWS_PLAYER} DESTINATION ${CMAKE_INSTALL_DATADIR}/showsaver
        RENAME showsaver.scr)
    install(FILES ${demo_dir}/demo.scr DESTINATION ${CMAKE_INSTALL_DATADIR}/showsaver)
endif()

set(CPACK_PACKAGE_NAME showsaver)
set(CPACK_PACKAGE_VENDOR "the showsaver authors")
set(CPACK_PACKAGE_CONTACT "the showsaver authors <showsaver@localhost>")
set(CPACK_PACKAGE_VERSION "${SHOWSAVER_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Self-contained slideshow screen savers: player and tools")
set(CPACK_PACKAGE_DESCRIPTION
    "showsaver plays slideshow screen savers whose pictures, sounds and settings are appended to the player's own file. showpack makes such shows from photo collections; showrender plays a show without a screen and writes shots and videos.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY showsaver)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# MIDI sounds, in the Linux player and in showrender's videos, need a General MIDI SoundFont at
# Debian's default-GM.sf2; as an XScreenSaver hack the player needs the daemon.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
set(CPACK_STRIP_FILES OFF) # stripped by the build; the debug files stay outside the package
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
