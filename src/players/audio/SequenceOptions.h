#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "DrawnPopup.h"

namespace OrvalenModule {
// The play-order pop-up is loaded: a player's selector button then closes it instead of
// opening a second one.
inline bool SequenceOptionsOpen = false;
} // namespace OrvalenModule

// The play-order pop-up: drops down under a player's play-order selector with the four order
// names, the active player's order highlighted; a choice becomes that player's order. It serves
// the audio player when that is the active player, else the CD player when that is.
class SequenceOptions : public DrawnPopup {
    Q_OBJECT

public:
    // The close timer's period (ms).
    static constexpr int kCloseTimerMs = 100;

    // What the pop-up reaches in the CD player, installed at start-up; until then the CD player
    // has no order to show or take.
    struct CdPlayerHooks {
        std::function<int()> playSequence = [] { return -1; };
        std::function<void(const QString& text, int row)> choose = [](const QString&, int) {};
        std::function<void()> focusSelector = [] {};
    };
    static CdPlayerHooks& cdPlayer();

    // The window, loaded when there is none; the one loaded, else null.
    static SequenceOptions* instance();
    static SequenceOptions* existing();

    // The caller has set Top and Left (the menu's top-left corner, screen twips).
    void Display(int iMaxHeight, int iMaxWidth, bool iOnTop);
    void HideIt();

private:
    friend class PopupSlot<SequenceOptions>;
    SequenceOptions();
    void NewMenu1_Click(const QString& Text, int Row, int Button);
    int widthShowingWhole(const QStringList& orders) const;
    void Form_Load() override;
    void Form_Unload() override;
    void escapePressed() override { HideIt(); }
};
