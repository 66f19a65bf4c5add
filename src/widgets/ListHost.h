#pragma once

// What the list controls ask of the window that holds them: whether that window is active.
// A list lets the mouse wheel scroll it only while the pointer is over it and its host is
// active. Every window that holds a list or grid implements this.
class ListHost {
public:
    virtual ~ListHost() = default;

    // True from the window's activation to its deactivation.
    virtual bool ItsActivated() const = 0;
};
