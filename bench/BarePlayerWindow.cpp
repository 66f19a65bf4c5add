// A bare Qt player window: the file's name, a clock and a position slider, play and stop
// buttons, and GStreamer's playbin on the sound server. The clock and the slider follow the
// position once a second while the file plays and nothing runs while it is stopped: the
// yardstick of an open player window beside the program's audio player. The bench drives it
// with "play" and "stop" lines on its standard input, and it prints "playing" and "stopped"
// when the pipeline has got there.
//
//   bench_bare_player_window <file>

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

#include <gst/gst.h>

namespace {

constexpr int kClockMs = 1000;

QString clockText(gint64 ns)
{
    const qint64 s = ns < 0 ? 0 : ns / GST_SECOND;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bare_player_window <file>\n");
        return 2;
    }
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        std::fprintf(stderr, "bench_bare_player_window: no playbin\n");
        return 1;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "audio-sink", gst_element_factory_make("pulsesink", nullptr),
        "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Player"));
    auto* title = new QLabel(QFileInfo(path).completeBaseName());
    auto* clock = new QLabel(clockText(0));
    auto* slider = new QSlider(Qt::Horizontal);
    auto* play = new QPushButton(QStringLiteral("Play"));
    auto* stop = new QPushButton(QStringLiteral("Stop"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(play);
    buttons->addWidget(stop);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(title);
    column->addWidget(clock);
    column->addWidget(slider);
    column->addLayout(buttons);

    QTimer follow;
    follow.setInterval(kClockMs);
    QObject::connect(&follow, &QTimer::timeout, [&] {
        gint64 position = 0;
        gint64 length = 0;
        if (gst_element_query_position(playbin, GST_FORMAT_TIME, &position)
            && gst_element_query_duration(playbin, GST_FORMAT_TIME, &length)) {
            slider->setRange(0, int(length / GST_SECOND));
            slider->setValue(int(position / GST_SECOND));
        }
        clock->setText(clockText(position));
    });
    const auto setPlaying = [&](bool on) {
        gst_element_set_state(playbin, on ? GST_STATE_PLAYING : GST_STATE_READY);
        gst_element_get_state(playbin, nullptr, nullptr, 8 * GST_SECOND);
        if (on) {
            follow.start();
        } else {
            follow.stop();
            clock->setText(clockText(0));
            slider->setValue(0);
        }
        std::printf("%s\n", on ? "playing" : "stopped");
        std::fflush(stdout);
    };
    QObject::connect(play, &QPushButton::clicked, [&] { setPlaying(true); });
    QObject::connect(stop, &QPushButton::clicked, [&] { setPlaying(false); });

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        const QByteArray command = QByteArray(line, int(n)).trimmed();
        if (command == "play")
            setPlaying(true);
        else if (command == "stop")
            setPlaying(false);
    });
    window.show();
    setPlaying(true);
    const int code = app.exec();
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return code;
}
