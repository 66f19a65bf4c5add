#include "PulseMixer.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <gst/gst.h>

#include "platform/gstreamer/GstOwned.h"

namespace platform {

namespace {

bool hasElement(const char* name)
{
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// The synthesizer loads the first sound font it finds in "sounds/sf2" below the system data
// folders.
bool hasSoundFont()
{
    for (const gchar* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) {
        const QDir fonts(QString::fromUtf8(*dir) + QStringLiteral("/sounds/sf2"));
        const QStringList found
            = fonts.entryList({QStringLiteral("*.sf2"), QStringLiteral("*.sf3")}, QDir::Files | QDir::Readable);
        if (!found.isEmpty())
            return true;
    }
    return false;
}

} // namespace

bool gstMidiSynthesizerAvailable()
{
    // Started as the players start it: a start of its own here (the tray menu asks first) would
    // scan every plug-in folder for changes on the main thread. Nor is that start waited for
    // here: on a new account it builds the plug-in registry, minutes on a busy machine, and the
    // tray menu would wait as long. Meanwhile the plug-ins' files stand for their elements.
    if (gstreamer::beginGStreamer())
        return gstreamer::pluginInstalled("libgstmidi.so") && gstreamer::pluginInstalled("libgstfluidsynthmidi.so")
            && hasSoundFont();
    if (!gstreamer::ensureGStreamer())
        return false;
    return hasElement("midiparse") && hasElement("fluiddec") && hasSoundFont();
}

} // namespace platform
