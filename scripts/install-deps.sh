#!/usr/bin/env bash
# Installs what the Linux build and its tests need, from Debian's packages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
# The core and its tests.
core=(cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libjpeg62-turbo-dev
    libgtest-dev googletest libbenchmark-dev)
# The Linux player: SDL2 for video, input and audio, FluidSynth with a General MIDI SoundFont for
# MIDI, GTK 3 for the setup dialog, libwayland to ask a Wayland compositor what SDL cannot; Xvfb,
# XScreenSaver, weston (a Wayland compositor), xautolock (a show run when the session goes idle,
# without XScreenSaver) and xrandr with xsetroot (two monitors on one screen) for its end-to-end
# tests; the DAMAGE extension's library for screencheck, which counts the screen's updates;
# Openbox, a small window manager, to time the first picture as it comes on a desktop, where
# full-screen requests are answered; xdotool, to drive XScreenSaver's settings program by its keys.
# RandR and Xinerama tell the player the monitors.
player=(libsdl2-dev libfluidsynth-dev timgm6mb-soundfont libgtk-3-dev libx11-dev libxrandr-dev
    libxinerama-dev libxtst-dev libxdamage-dev xvfb libwayland-dev xauth x11-utils xscreensaver
    weston xautolock x11-xserver-utils openbox xdotool)
# Authoring (showpack) and video (showrender): libvips, libsndfile with libsamplerate, TurboJPEG,
# nlohmann-json, FFmpeg's libraries; the command-line programs the tests check results with.
authoring=(libvips-dev libvips-tools libsndfile1-dev libsamplerate0-dev libturbojpeg0-dev
    nlohmann-json3-dev liblcms2-dev
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
    libjpeg-turbo-progs osslsigncode)
# Fuzzing: clang's libFuzzer and sanitizer runtimes.
fuzzing=(clang libclang-rt-14-dev llvm)
# Releases: man pages from the programs' help, the Debian package's library dependencies.
release=(help2man dpkg-dev file)
ensure_packages "${core[@]}" "${player[@]}" "${authoring[@]}" "${fuzzing[@]}" "${release[@]}"
