// A bare Qt tray program that plays a file given to it the way the program does: the application
// object and its display, a tray icon, a wait of 100 ms from the moment the display is there (the
// program's own wait for a file on its command line), then the file, opened and paused on a
// thread of its own meanwhile (started once the display is there: beside the display connection
// it slows that down more than it gains), plays on the sound server. No settings, no data file,
// no menu and no player window: the yardstick of the first sound, beside the GStreamer player.
//
//   bench_floor_player <file>

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <thread>

#include <gst/gst.h>

namespace {

constexpr int kProcessWaitMs = 100;

GstElement* openPaused(const QString& path)
{
    // The registry the bench keeps is taken as it is, as the program takes a current one.
    char program[] = "bench_floor_player";
    char noUpdate[] = "--gst-disable-registry-update";
    char* arguments[] = {program, noUpdate, nullptr};
    int count = 2;
    char** list = arguments;
    gst_init(&count, &list);
    // As the program does: the light MPEG audio decoder before the one that maps a hundred
    // libraries, which share its rank.
    if (GstElementFactory* light = gst_element_factory_find("mpg123audiodec")) {
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(light), GST_RANK_PRIMARY + 1);
        gst_object_unref(light);
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return nullptr;
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "audio-sink", gst_element_factory_make("pulsesink", nullptr),
        "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    gst_element_get_state(playbin, nullptr, nullptr, 8 * GST_SECOND);
    return playbin;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_floor_player <file>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    GstElement* playbin = nullptr;
    std::thread opening([&playbin, path] { playbin = openPaused(path); });
    QTimer::singleShot(kProcessWaitMs, [&] {
        opening.join();
        if (playbin)
            gst_element_set_state(playbin, GST_STATE_PLAYING);
        else
            std::fprintf(stderr, "bench_floor_player: cannot open %s\n", argv[1]);
    });
    QPixmap pm(32, 32);
    pm.fill(Qt::blue);
    QSystemTrayIcon tray {QIcon(pm)};
    tray.show();
    return app.exec();
}
