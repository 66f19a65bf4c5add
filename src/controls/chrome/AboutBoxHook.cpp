/*
 * Keeps one replaceable callback; it is tested before the call because an empty std::function
 * throws when called.
 */
#include "AboutBoxHook.h"

namespace controls {

namespace {

std::function<void()>& hook()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void SetAboutBoxHook(std::function<void()> h)
{
    hook() = std::move(h);
}

void ShowAboutBox()
{
    if (hook())
        hook()();
}

} // namespace controls
