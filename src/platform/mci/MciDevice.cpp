/*
 * Gives the device interface its fallback answers, so that a concrete device overrides just the
 * commands it supports and the interpreter can call any of them without asking first. The
 * fallbacks leave their output arguments untouched and keep no state.
 */
#include "MciDevice.h"

// What a device does not override: every member answers that the device cannot do it.
namespace platform::mci {

MciDevice::~MciDevice() = default;
MciError MciDevice::play(const std::optional<QString>&, const std::optional<QString>&)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::pause()
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::resume()
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::stop()
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::seek(const QString&)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::setTimeFormat(TimeFormat)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::setDoor(bool)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::setAudioEnabled(int, bool)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::setVolume(int)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::status(StatusItem, std::optional<int>, QString&)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::whereDestination(QString&)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::putWindow(const QRect&)
{
    return kErrUnsupportedFunction;
}
MciError MciDevice::info(const QString&, QString&)
{
    return kErrUnsupportedFunction;
}
// False makes the interpreter's watchEnd() fail too, which tells its caller to poll the device
// instead. The callback is dropped, never stored or called.
bool MciDevice::watchEnd(const std::function<void()>&)
{
    return false;
}

} // namespace platform::mci
