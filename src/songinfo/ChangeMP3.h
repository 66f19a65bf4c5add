#pragma once

#include <QString>

#include "SongWindow.h"
#include "library/ChangeMP3Tags.h"
#include "platform/ui/Units.h"
#include "widgets/UpdatingTagHost.h"

class MusicStyleList;
class NewNumberBox;
class NewTextbox;
class PushButton;

// The song information window: a small borderless window that the audio player opens over itself
// to show and edit the title, artist, album, style, year and track of the file it plays. The
// fields are read at the first activation; Save writes the file's tags and, when the file is the
// one playing, closes the player for the write and starts it again on the same row, position and
// play state. The window follows the player's translucency and closes when it loses the
// activation, except while a save runs or its genre list is open.
//
// Each opening loads a new window (Load); it unloads itself when closed. Positions are twips.
class ChangeMP3 : public SongWindow, public ChangeMP3Tags, public UpdatingTagHost {
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 4275;
    static constexpr int kWindowHeight = 2700;
    static constexpr int kMaxTextLength = 30;
    static constexpr platform::ui::OleColor kStyleBackColor = 0x00C3C3C3u;
    inline static const QString kSaveCaption = QStringLiteral("&Save");
    inline static const QString kCloseCaption = QStringLiteral("Close");
    inline static const QString kCancelCaption = QStringLiteral("Cancel");

    // A new window, loaded and out of sight (an open one is unloaded first).
    static ChangeMP3* Load();
    static ChangeMP3* existing();
    // The player's way of closing the window; false while a save holds it open.
    static bool UnloadExisting();

    ~ChangeMP3() override;

    // The song file; set by the opener before showing.
    QString FileName;
    bool UpdatingTag() const override { return m_updatingTag; }
    void setUpdatingTag(bool updating) override { m_updatingTag = updating; }

    void Form_Activate() override;
    void Form_Deactivate() override;
    void MarkSongChanged();
    void saveButton_Click();
    void cancelButton_Click();
    void Unload() override;

    NewTextbox* TitleLabel() const { return m_title; }
    NewTextbox* AuthorLabel() const { return m_author; }
    NewTextbox* AlbumLabel() const { return m_album; }
    MusicStyleList* CategoryLabel() const { return m_category; }
    NewNumberBox* YearLabel() const { return m_year; }
    NewNumberBox* TrackLabel() const { return m_track; }
    PushButton* saveButton() const { return m_saveButton; }
    PushButton* cancelButton() const { return m_cancelButton; }

protected:
    void Form_KeyUp(int keyCode, int shift) override;

private:
    ChangeMP3();
    void Form_Load();
    void createControls();
    void fillFields();
    void readFields();

    NewTextbox* m_title = nullptr;
    NewTextbox* m_author = nullptr;
    NewTextbox* m_album = nullptr;
    MusicStyleList* m_category = nullptr;
    NewNumberBox* m_year = nullptr;
    NewNumberBox* m_track = nullptr;
    PushButton* m_saveButton = nullptr;
    PushButton* m_cancelButton = nullptr;

    bool m_updatingTag = false;
    bool m_firstActivation = true;
    bool m_saving = false;
};
