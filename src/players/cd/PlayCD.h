#pragma once

#include <QPointer>
#include <QWidget>

#include "CdPictureButton.h"
#include "CdPlayRules.h"
#include "PlayCDServices.h"
#include "widgets/CaptionOwner.h"
#include "widgets/ListHost.h"

class BalloonHelp;
class DarkGrid;
class NewHeader;
class PanelLine;
class PushButton;
class QLabel;
class QTimer;
class TransCheck;
class TransSlider;

// The audio-CD player: one borderless, colour-themed window with its own caption bar, created on
// first use and gone when it closes. It plays the disc of the current CD drive track by track
// through the "cd" device, follows the disc with a once-a-second poller and decides by the
// disc's play order what plays when a track ends. The disc's titles, marks and play order live
// in the CD title tables (CdTitles).
//
// Closing never deletes the window inside its own handler: Unload hides it, releases the device
// and the disc's data, and leaves the deletion to the event loop. Code that lets events run
// (a load, a poller tick) checks Closing() afterwards, since the window may have closed meanwhile.
class PlayCD : public QWidget, public ListHost, public CaptionOwner {
    Q_OBJECT
    // The theme's recolouring clears it by this name once it has applied the colours.
    Q_PROPERTY(bool ColorsChanged MEMBER ColorsChanged)
public:
    // The one window: created on demand, or the open one (null when none is open).
    static PlayCD* instance();
    static PlayCD* existing();
    static PlayCDServices& services();

    // Client heights of the two layouts, the height that tells them apart, and the width.
    static constexpr int kLargeHeight = 7125;
    static constexpr int kCompactHeight = 1965;
    static constexpr int kLayoutSwitchHeight = 6000;
    static constexpr int kClientWidth = 4455;

    // --- public members other windows read and write ---
    QString SaveCmdLine;
    QString SaveDriveLetter; // the root of the loaded drive; "" at load
    int NmbrTracks = 0;
    int CurrentTrack = 0;
    int CurrentTrackTime = 0;
    int PreviousTrack = 0;
    int PlaySequence = 0;
    bool ColorsChanged = true;
    bool ItsOnTop = false;
    bool TransparentNow = false;
    bool CDInitialized = false;
    bool CalledFromAlarm = false;
    bool ItsActivated() const override { return m_activated; }

    // Loads the disc when needed and starts playing (every outside caller passes false).
    void LoadAudio(bool KeepListShown);
    void ChangeCDPosition();
    void StartRandomTrack();
    void StartRandomPrev();
    void StartSelectedTrack();
    void StartSelectedPrev();
    void SetTranslucency();
    // The window in the current theme's colours, as its activation applies them (the options
    // window's Apply).
    void ApplyThemeColors() { ApplyColors(); }
    // The caption bar's glyphs; the icon's small menu runs the same through CaptionOwner.
    void Header_FormClose() override;
    void Header_FormMinimize() override;
    void HideMiddle();
    void ShowMiddle();

    // The CD player's part of the main form's transport actions, each as the action does it
    // when the CD player is the active player (the song notice is the caller's).
    void HotkeyPlay();
    void HotkeyPause();
    void HotkeyStop();
    void HotkeyRewind();
    void HotkeyFastBack();
    void HotkeyFastForward();
    void HotkeyNext();
    void JumpBackward(int seconds);
    void JumpForward(int seconds);
    void RunTransportAction(OrvalenModule::TransportAction action);

    // The song notice: its text from the labels, shown on a track change (when the tray's
    // mnuSongChange is checked), kept current while it is on screen.
    QString BuildStatusText() const;
    void DisplayBalloon();
    void RefreshSongPopup();
    void Timer3_Timer();

    // The play-order box and the two selection buttons.
    bool OrderBoxFocused = false;
    void SequenceChanged();
    void selectButton_Click();
    void deselectButton_Click();
    void pOption_GotFocus();
    void pOption_LostFocus();
    void pOption_KeyUp(int keyCode, int shift);
    void pOptionButton_Click();
    void ApplyOptionColors();

    // Unloads the window in the fixed order of its closing; nothing when it is closing already.
    void Unload();
    bool Closing() const { return m_closing; }

    // The window's Height in twips as a captioned window of the players' style counts it.
    int HeightTwips() const;
    int MinTop() const { return m_minTop; }
    int MinLeft() const { return m_minLeft; }
    // The texts of the seven system-menu commands, in order.
    QStringList SystemMenuTexts() const;

    // Controls, for the transport actions, the tests and the window report.
    TransSlider* Slider1() const { return m_slider1; }
    TransSlider* Slider2() const { return m_slider2; }
    TransCheck* Check1() const { return m_check1; }
    DarkGrid* SongList() const { return m_songList; }
    QLabel* StatusLabel() const { return m_statusLabel; }
    QLabel* TitleLabel() const { return m_titleLabel; }
    QLabel* cTimeLabel() const { return m_cTimeLabel; }
    QLabel* tTimeLabel() const { return m_tTimeLabel; }
    QLabel* CDSongLabel() const { return m_cdSongLabel; }
    QLabel* CDTitleLabel() const { return m_cdTitleLabel; }
    QLabel* CDArtistLabel() const { return m_cdArtistLabel; }
    QLabel* CDYearLabel() const { return m_cdYearLabel; }
    QLabel* CDStyleLabel() const { return m_cdStyleLabel; }
    QTimer* Timer7() const { return m_timer7; }
    QLabel* Volume() const { return m_volume; }
    QLabel* Status1() const { return m_status1; }
    QLabel* Status2() const { return m_status2; }
    QTimer* Timer1() const { return m_timer1; }
    QTimer* Timer2() const { return m_timer2; }
    QTimer* Timer3() const { return m_timer3; }
    QWidget* pOption() const { return m_pOption; }
    QLabel* pOptionText() const { return m_pOptionText; }
    CdPictureButton* pOptionButton() const { return m_pOptionButton; }
    CdPictureButton* button(const char* name) const;
    PushButton* listButton(const char* name) const;
    NewHeader* Header() const { return m_header; }
    QWidget* MediaDisplay() const { return m_mediaDisplay; }
    BalloonHelp* Balloons() const { return m_balloons; }

    // The handlers, public so that the keys, the tests and the system menu reach them as a
    // user does.
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer4_Timer();
    void Timer7_Timer();
    void sizeButton_Click();
    void ejectButton_Click();
    void muteButton_Click();
    void titleButton_Click();
    void SetVolumeFromSlider(int value);
    void Slider1_Click();
    void Slider1_GotFocus();
    void Form_KeyDown(int keyCode, int shift);
    void Form_KeyUp(int keyCode, int shift);

Q_SIGNALS:
    // The window has unloaded (tests and the shell wait on it).
    void Unloaded();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    PlayCD();
    ~PlayCD() override;

    void buildControls();
    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void ApplyColors();
    void SetToolTips();
    void UpdateCaption();
    void SavePosition();
    void SetSkipAutoRefresh(bool flag);
    void buildSystemMenu();
    void placeStatusRow(int top);
    void setLayout(bool large);
    void setMiddleVisible(bool visible);
    void updateScreenTimers();
    // The volume row from the sound server's change notices (on) or not at all (off).
    void followMixer(bool on);
    // The pointer entered (true) or left the window: the hover look follows it.
    void pointerCrossed(bool entered);

    // Disc loading and playing.
    void LoadCD();
    void LookupDisc();
    void ShowTrackInfo();
    void PlayCurrentTrack();
    void showSongTitle();
    void readPositionIntoLabels();
    void setListRow(int row);
    void nextTrackByOrder();
    void previousRowWrapping();
    void closeWithMessage(const QString& text);
    void transport(OrvalenModule::TransportAction action);
    void jump(int seconds, bool forward);

    // Track list events.
    void SongList_RowChange();
    void SongList_SelectionChanged(int row);
    void markAll(bool marked);
    void setStatus(const QString& text);
    void placeSelectionWarning();
    void showMuteState(bool muted);

    bool minimized() const;

    // Private state.
    int m_minTop = 0;
    int m_minLeft = 0;
    bool m_firstActivation = true;
    bool m_helpBalloonsOn = false;
    bool m_cursorOver = false;
    bool m_activated = false;
    bool m_closing = false;
    bool m_loading = false;
    bool m_followingTrack = false;
    bool m_large = true;
    bool m_hoverTranslucency = false;
    bool m_volumeFollowing = false; // the volume row follows the mixer: from the load to the unload
    int m_followedVolume = -1; // the value the CD and wave lines were last given
    int m_requestedTrack = 0;
    int m_positionTrack = 0;
    int m_trackSeconds = 0;
    CdPlayRules::RandomStepper m_random;

    NewHeader* m_header = nullptr;
    QLabel* m_iconImage = nullptr;
    QWidget* m_mediaDisplay = nullptr;
    QList<QLabel*> m_infoNames; // Label4, Label3, Label2, Label5, Label6
    QList<QLabel*> m_infoValues; // CDSongLabel, CDArtistLabel, CDTitleLabel, CDYearLabel, CDStyleLabel
    QLabel* m_cdSongLabel = nullptr;
    QLabel* m_cdArtistLabel = nullptr;
    QLabel* m_cdTitleLabel = nullptr;
    QLabel* m_cdYearLabel = nullptr;
    QLabel* m_cdStyleLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_cTimeLabel = nullptr;
    QLabel* m_tTimeLabel = nullptr;
    TransSlider* m_slider1 = nullptr;
    TransSlider* m_slider2 = nullptr;
    TransCheck* m_check1 = nullptr;
    QList<CdPictureButton*> m_transport; // play .. next, eject
    CdPictureButton* m_muteButton = nullptr;
    CdPictureButton* m_sizeButton = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_volume = nullptr;
    QLabel* m_label7 = nullptr;
    QWidget* m_pOption = nullptr;
    QLabel* m_pOptionText = nullptr;
    CdPictureButton* m_pOptionButton = nullptr;
    QList<PanelLine*> m_orderFrame; // Line12..Line15: left, top, bottom, right
    DarkGrid* m_songList = nullptr;
    PushButton* m_selectButton = nullptr;
    PushButton* m_deselectButton = nullptr;
    PushButton* m_titleButton = nullptr;
    QLabel* m_status1 = nullptr;
    QLabel* m_status2 = nullptr;
    BalloonHelp* m_balloons = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_timer3 = nullptr;
    QTimer* m_timer4 = nullptr;
    QTimer* m_timer7 = nullptr;
};
