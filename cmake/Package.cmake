# The Debian package (`cpack -G DEB` in the build folder): what `cmake --install` puts in place,
# under /usr. The libraries the program and its modules link come from dpkg-shlibdeps; what it
# loads by name at run time is named here: the GStreamer plug-ins that play the files (MP3 in
# ugly, WMA through libav, MIDI through the synthesiser in bad with a General MIDI sound font,
# the video window in x), and the fonts the windows are laid out in (Liberation Sans, DejaVu Sans
# for the characters it lacks). The volume control program that the mixer entries of the tray
# menu and the options start is recommended, not required: the program plays without it and says
# that it is missing when one of those entries is chosen.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalen)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A music player that lives in the system tray")
set(CPACK_PACKAGE_DESCRIPTION "Orvalen plays music files and audio CDs from an icon in the system tray. It keeps
playlists in a music library, reads and edits the tags of MP3 files, and has an alarm
clock and a sleep timer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvalen <orvalen@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-x, timgm6mb-soundfont | sf2-soundfont-gm, fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pavucontrol")
include(CPack)
