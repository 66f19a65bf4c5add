#include "GstOwned.h"

namespace platform::gstreamer {

namespace {

QString& sinkDescription()
{
    static QString description;
    return description;
}

} // namespace

bool ensureGStreamer()
{
    static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
    return ok;
}

void setAudioSinkDescription(const QString& description)
{
    sinkDescription() = description;
}

QString audioSinkDescription()
{
    return sinkDescription();
}

ElementPtr parseElement(const QString& description)
{
    GError* rawError = nullptr;
    // A bin whose unlinked pads are ghosted links like one element, also for a description of
    // several elements.
    ElementPtr bin = adoptElement(gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &rawError));
    const ErrorPtr error(rawError);
    if (error || !bin)
        return nullptr;
    // One element is handed out as itself, not wrapped: a playbin uses a sink's own volume only
    // when it gets the sink directly.
    if (GST_BIN_NUMCHILDREN(bin.get()) == 1) {
        auto* only = GST_ELEMENT(GST_BIN_CHILDREN(bin.get())->data);
        ElementPtr element(GST_ELEMENT(gst_object_ref(only)));
        gst_bin_remove(GST_BIN(bin.get()), only);
        return element;
    }
    return bin;
}

ElementPtr makeAudioSink()
{
    const QString description = audioSinkDescription();
    if (description.isEmpty())
        return adoptElement(gst_element_factory_make("autoaudiosink", nullptr));
    return parseElement(description);
}

} // namespace platform::gstreamer
