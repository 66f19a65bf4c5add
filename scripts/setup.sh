#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Orvalen need.
# Does nothing (and is quick) when every package is already there.
set -euo pipefail

PACKAGES=(
    # build
    g++ cmake ninja-build ccache pkg-config clang
    # checks of the test command: formatting and static analysis
    clang-format clang-tidy
    # Qt 6 (Core, Gui, Widgets, Sql, Network, DBus, Test) and SQLite for Qt SQL
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
    libsqlite3-dev
    # media playback
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
    gstreamer1.0-plugins-bad gstreamer1.0-libav timgm6mb-soundfont
    gstreamer1.0-x gstreamer1.0-tools gstreamer1.0-plugins-base-apps
    # mixer, CD drives, CD look-up, secrets, global hotkeys
    libpulse-dev libcdio-dev libcdio-paranoia-dev libcddb2-dev libsecret-1-dev
    libxcb1-dev libxcb-keysyms1-dev libx11-xcb-dev libxcb-xtest0-dev
    # the update check: signature of the downloaded installer (libcrypto)
    libssl-dev
    # tests
    libgtest-dev libgmock-dev libbenchmark-dev
    # a desktop session manager of the tests' own (the session's messages)
    libsm-dev libice-dev
    sox ffmpeg lame python3-mutagen
    # other programs' tag readers, which must read what a save writes as they read their own
    id3v2 eyed3
    xvfb xdotool x11-utils imagemagick openbox trayer
    pulseaudio pulseaudio-utils fonts-dejavu-core
    # the UI font (the widths the windows were laid out for); DejaVu Sans stays as its fallback
    fonts-liberation2
    # a private system bus with a logind mock (the power-off at the end of the sleep timer)
    dbus-daemon dbus-bin python3-dbusmock
    # installation: the icon's pictures from its drawing, and the checks of the installed files
    librsvg2-bin desktop-file-utils appstream
    # the locales users run the program in (made below)
    locales
    # the Debian package: dpkg-shlibdeps finds the packages of the libraries it links
    dpkg-dev
    # desktop integration: the outside check of the default handlers (xdg-mime)
    xdg-utils
    # a Wayland desktop: a headless compositor with XWayland, and Qt's Wayland plug-in that a
    # Wayland session's users have (the program still runs on X11 through XWayland)
    weston xwayland qt6-wayland
    # the tag save bench counts the bytes a save writes into the song; the tag save tests run
    # a save as an ordinary account (setpriv) and read extended attributes
    strace util-linux
    # a test whose program stalls prints every thread's stack in its failure message
    gdb
    # the settings journal's test treats the settings folder as users' tools do: a copy by rsync,
    # an extended attribute set by setfattr
    rsync attr
    # a song on a mount whose file system stops answering: a FUSE mirror whose daemon is stopped
    bindfs fuse3
)

# One dpkg-query for every package keeps a run with nothing to do well under a second.
# dpkg-query exits 1 when any package it is asked about is unknown, as on a fresh machine.
installed=$( { dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true; } | awk '/ ok installed$/ {print $1}')
missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! grep -qxF "$pkg" <<<"$installed"; then
        missing+=("$pkg")
    fi
done

# Installing needs root: run as root, or through sudo when it is there.
SUDO=()
need_root() {
    [ "$(id -u)" -eq 0 ] || [ ${#SUDO[@]} -gt 0 ] && return 0
    if ! command -v sudo >/dev/null 2>&1; then
        echo "setup: $1 needs root, and sudo is not available;" >&2
        echo "setup: run this script as root" >&2
        exit 1
    fi
    echo "setup: $1 needs root; asking sudo"
    SUDO=(sudo)
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: ${#missing[@]} package(s) to install: ${missing[*]}"
    need_root "installing packages"
    export DEBIAN_FRONTEND=noninteractive
    echo "setup: apt-get update"
    "${SUDO[@]}" apt-get update -qq
    echo "setup: apt-get install"
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    echo "setup: installed ${#missing[@]} package(s)"
fi

# Locales users run the program in, for the benchmarks that time it as they run it: each is made
# from the locales package's sources only when it is missing.
# The list is read whole first: grep -q leaves as soon as it matches, and a `locale -a` still
# writing into the pipe then dies of SIGPIPE, which pipefail would take for a missing locale.
available_locales=$(locale -a 2>/dev/null || true)
for wanted in en_US de_DE; do
    if ! grep -qxiE "$wanted\.utf-?8" <<<"$available_locales"; then
        need_root "making the locale $wanted.UTF-8"
        echo "setup: localedef $wanted.UTF-8"
        "${SUDO[@]}" localedef -i "$wanted" -f UTF-8 "$wanted.UTF-8"
    fi
done
