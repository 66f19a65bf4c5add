#include "PulseMixer.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <gst/gst.h>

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
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
        return false;
    return hasElement("midiparse") && hasElement("fluiddec") && hasSoundFont();
}

} // namespace platform
