#pragma once

#include <QPointer>

#include "DropDownWindow.h"

// The genre picker's drop-down list (the list is Styles), 1755 twips high: the 126 genres in
// table order in the current theme's base colour, "(Any)" first when the request asks for it.
// It is loaded afresh for every request and hands its index through
// OrvalenModule::MusicStylesShown and MusicStylesIndex.
class MusicStyles : public DropDownWindow {
    Q_OBJECT

public:
    static constexpr int kDesignHeight = 1755;

    static MusicStyles* Load();
    static MusicStyles* Loaded();
    static void Unload();

    // X and Y in screen twips (-1 centres the window that way); Width in twips.
    void Popup(int X, int Y, int Width, bool ShowExtra);

    NewListBox* Styles() const { return List(); }

private:
    MusicStyles();
    friend class DropDownWindow;

    static inline QPointer<MusicStyles> s_window;
};
