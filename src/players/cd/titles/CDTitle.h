#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "widgets/UpdatingTagHost.h"

class Grid2;
class MusicStyleList;
class NewNumberBox;
class NewTextbox;
class PlayCD;
class PushButton;
class QLabel;
class QTimer;

// The CD title editor: a borderless, topmost window over the CD player's middle in which the
// user edits the loaded disc's title, artist, year, style and track titles. It behaves like a
// pop-up: losing the activation closes it without saving, unless the style list's drop-down
// holds the activation (UpdatingTag). Save writes the disc globals, both CD title tables (in one
// transaction), the player's labels and its list, then closes; a Save the data file refuses is
// told and leaves the editor open with the edits. Close and Esc discard.
//
// One window at a time, loaded afresh each time; it closes through Unload, which leaves the
// deletion to the event loop.
class CDTitle : public QWidget, public UpdatingTagHost {
    Q_OBJECT
public:
    static constexpr int kWidth = 4215;
    static constexpr int kHeight = 5055;

    // Loads the editor for the player's disc at (left, top) in twips (its width grows by 30, as
    // the player's opening asks) and shows it; the open one when it is open already.
    static CDTitle* Open(PlayCD* player, int left, int top);
    static CDTitle* existing();
    // Unloads the open editor; nothing when none is open.
    static void UnloadExisting();

    bool UpdatingTag() const override { return m_updatingTag; }
    void setUpdatingTag(bool updating) override { m_updatingTag = updating; }

    void OKButton_Click();
    void cancelButton_Click();
    void Timer7_Timer();
    void Unload();

    NewTextbox* CDName() const { return m_cdName; }
    NewTextbox* CDArtist() const { return m_cdArtist; }
    NewNumberBox* CDInputYear() const { return m_cdInputYear; }
    MusicStyleList* CategoryLabel() const { return m_categoryLabel; }
    Grid2* Grid1() const { return m_grid1; }
    PushButton* OKButton() const { return m_okButton; }
    PushButton* cancelButton() const { return m_cancelButton; }
    bool EdgeLinesShown() const { return m_linesShown; }
    int TrackCount() const { return m_trackCount; }

Q_SIGNALS:
    void Unloaded();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit CDTitle(PlayCD* player);
    ~CDTitle() override;

    void buildControls();
    void Form_Load();
    void Form_Activate();
    void Form_Deactivate();
    void Form_KeyUp(int keyCode, int shift);
    bool playerShowsMiddle() const;

    QPointer<PlayCD> m_player;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    NewTextbox* m_cdName = nullptr;
    NewTextbox* m_cdArtist = nullptr;
    NewNumberBox* m_cdInputYear = nullptr;
    MusicStyleList* m_categoryLabel = nullptr;
    Grid2* m_grid1 = nullptr;
    PushButton* m_okButton = nullptr;
    PushButton* m_cancelButton = nullptr;
    QTimer* m_timer7 = nullptr;

    int m_trackCount = 0;
    bool m_firstActivation = true;
    QPoint m_firstPosition;
    bool m_linesShown = false;
    bool m_updatingTag = false;
    bool m_saving = false;
    bool m_unloaded = false;
};
