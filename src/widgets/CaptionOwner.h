#pragma once

// A window with the program's own caption bar: what its caption bar's minimise and close
// glyphs run, so that other windows (the icon's small menu) can run the same.
class CaptionOwner {
public:
    virtual ~CaptionOwner() = default;
    virtual void Header_FormMinimize() = 0;
    virtual void Header_FormClose() = 0;
};
