#pragma once

#include <QVariantMap>

#include "DropDownBox.h"

// The genre picker: the combo box fixed to the genre table, dropping down in MusicStyles. With
// ShowExtra the list starts with "(Any)", so entry i stands for genre i - 1. Setting Text only
// shows a text; ListIndex chooses. A letter key chooses the next genre starting with it, any
// letter case, after the current genre; Page Down opens the list. The box is the colour given
// lightened by 60 per channel, the focused label the colour darkened by 60; the focus look
// follows only the 100 ms poll.
//
// Before the list opens, the window holding the picker is told UpdatingTag = True
// (UpdatingTagHost), so that it stays open while the list has the activation.
class MusicStyleList : public DropDownBox {
    Q_OBJECT

public:
    static constexpr int kArrowSize = 285;
    static constexpr int kShade = 60;
    static constexpr int kLastGenre = 125;

    explicit MusicStyleList(QWidget* parent = nullptr);
    ~MusicStyleList() override;

    // Shows the text (raising Change when it is new and not empty); ListIndex stays.
    void setText(const QString& text);
    void setListIndex(int index) override;
    // The colour given, as far as the shades keep it: the box colour darkened again.
    OleColor BackColor() const;
    void setBackColor(OleColor color);
    OleColor ShownColor() const { return m_shownColor; }
    OleColor FocusColor() const { return m_focusColor; }
    // Stored only; the shown text is not redone.
    bool ShowExtra() const { return m_showExtra; }
    void setShowExtra(bool showExtra);

    // The last entry: 125 without "(Any)", 126 with it.
    int LastIndex() const override { return m_showExtra ? kLastGenre + 1 : kLastGenre; }

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

protected:
    void FindNextByLetter(QChar letter) override;
    void ShowFocus() override;
    void HideFocus() override;
    bool PageDownOpens() const override { return true; }
    int ListLeftOffset() const override { return kListLeftOffset; }
    void BeforeOpen() override;
    DropDownWindow* OpenList(int x, int y, int width) override;
    void CloseList() override;

private:
    static constexpr int kListLeftOffset = 15;

    OleColor m_shownColor = kWhite;
    OleColor m_focusColor = kWhite;
    bool m_showExtra = false;
};
