# The Debian packages of the Linux side (cpack -G DEB in a release build), one for each install
# component:
#   showsaver        (player) the Linux player with its helpers (the dialogs, the folder packer),
#                    its XScreenSaver config, desktop entry and file type, the README and, when the
#                    release's Windows player is given, that player and the demo show packed onto
#                    it, in PREFIX/share/showsaver/: everything a desktop user plays shows with.
#   showsaver-tools  (tools) showpack and showrender with showrender's video helper: the makers'
#                    programs, which alone need FFmpeg's libraries; showpack packs onto the
#                    Windows player of the showsaver package, which it therefore depends on.
# The folder packer stays with the player (playing a folder is the player's own), built with an
# import that reads sounds through libsndfile only.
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
        RENAME showsaver.scr COMPONENT player)
    install(FILES ${demo_dir}/demo.scr DESTINATION ${CMAKE_INSTALL_DATADIR}/showsaver
        COMPONENT player)
endif()

set(CPACK_PACKAGE_NAME showsaver)
set(CPACK_PACKAGE_VENDOR "the showsaver authors")
set(CPACK_PACKAGE_CONTACT "the showsaver authors <showsaver@localhost>")
set(CPACK_PACKAGE_VERSION "${SHOWSAVER_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Self-contained slideshow screen savers")
set(CPACK_PACKAGE_INSTALL_DIRECTORY showsaver)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME showsaver)
set(CPACK_DEBIAN_PLAYER_DESCRIPTION
    "Self-contained slideshow screen savers: the Linux player\n showsaver plays slideshow screen savers whose pictures, sounds and settings are appended to the player's own file, and folders of pictures, on the desktop and as an XScreenSaver hack.")
# The player loads FluidSynth for MIDI sounds itself (dlopen), which the library list of its
# programs does not show; MIDI needs a General MIDI SoundFont at Debian's default-GM.sf2; as an
# XScreenSaver hack the player needs the daemon.
set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS "libfluidsynth3")
set(CPACK_DEBIAN_PLAYER_PACKAGE_RECOMMENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PLAYER_PACKAGE_SUGGESTS "xscreensaver, showsaver-tools")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME showsaver-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "Self-contained slideshow screen savers: showpack and showrender\n showpack makes slideshow screen savers from photo collections; showrender plays a show without a screen and writes shots and videos.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "showsaver (= ${SHOWSAVER_VERSION_TEXT})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_STRIP_FILES OFF) # stripped by the build; the debug files stay outside the package
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
