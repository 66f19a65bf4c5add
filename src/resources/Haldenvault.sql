-- The tables of the program's data file. The program runs this only to make the file on the
-- very first run, when no file exists yet; it never adds a table to an existing file.
--
-- Booleans are 0 / 1 (readers take any non-zero value as true and NULL as false).
-- Identifiers never come back after a deletion (AUTOINCREMENT), so a setting or a control
-- record that still names a deleted playlist or disc can never point at a newer one.

CREATE TABLE PlaylistHeader (
    PlaylistID INTEGER PRIMARY KEY AUTOINCREMENT,
    -- Playlist lists are ordered by name without regard to letter case.
    PlaylistName TEXT COLLATE NOCASE DEFAULT '',
    PlaylistType TEXT DEFAULT 'A',
    PlaylistSequence INTEGER DEFAULT 0,
    PlaylistPreventDuplicates INTEGER DEFAULT 0,
    PlaylistSortAlphabetically INTEGER DEFAULT 0
);
CREATE INDEX PlaylistHeaderByType ON PlaylistHeader (PlaylistType);

CREATE TABLE PlaylistFiles (
    PlaylistID INTEGER NOT NULL,
    PlaylistRow INTEGER NOT NULL,
    PlaylistSelected INTEGER DEFAULT 0,
    PlaylistFile TEXT
);
CREATE INDEX PlaylistFilesByRow ON PlaylistFiles (PlaylistID, PlaylistRow);

CREATE TABLE ControlRecord (
    AudioPlaylistSelected INTEGER
);

CREATE TABLE CD_Titles (
    MediaID INTEGER PRIMARY KEY AUTOINCREMENT,
    -- The disc identity, compared as exact text.
    MediaNumber TEXT,
    MediaDownloaded INTEGER DEFAULT 0,
    MediaTitle TEXT DEFAULT '',
    MediaArtist TEXT DEFAULT '',
    MediaStyle TEXT DEFAULT '',
    MediaYear INTEGER DEFAULT 0,
    MediaTracks INTEGER DEFAULT 0,
    MediaSequence INTEGER DEFAULT 0
);
CREATE INDEX CD_TitlesByNumber ON CD_Titles (MediaNumber);

CREATE TABLE CD_Songs (
    MediaID INTEGER NOT NULL,
    SongTrack INTEGER NOT NULL,
    SongNumber TEXT DEFAULT '',
    SongSelected INTEGER DEFAULT 0,
    SongTitle TEXT DEFAULT ''
);
CREATE INDEX CD_SongsByTrack ON CD_Songs (MediaID, SongTrack);
