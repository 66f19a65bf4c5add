#pragma once

#include <QPointer>

#include "DrawnPopup.h"
#include "widgets/CaptionOwner.h"

// The small pop-up of a window's caption-bar icon: "Minimize" and "Close", carried out by the
// owner window's own caption-bar handlers. It opens 120 twips right of and below the pointer
// and goes when it loses the activation.
class MenuPopup : public DrawnPopup {
    Q_OBJECT

public:
    static constexpr int kMaxHeight = 765;
    static constexpr int kPointerOffset = 120;

    static MenuPopup* instance();
    static MenuPopup* existing();

    // `owner` implements CaptionOwner; any other window is minimised or closed as a window.
    void Display(QWidget* iForm, bool iOnTop);

private:
    friend class PopupSlot<MenuPopup>;
    MenuPopup();
    void NewMenu1_Click(const QString& Text, int Row, int Button);

    QPointer<QWidget> m_owner;
};
