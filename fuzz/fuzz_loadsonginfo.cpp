// Reads the song information of arbitrary bytes as an MP3 file and as a WAV file.
#include "FuzzSupport.h"
#include "library/ChangeMP3Tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ChangeMP3Tags tags;
    tags.LoadSongInfo(fuzzsupport::writeInput(QStringLiteral("input.mp3"), data, size));
    for (int field = 0; field < ChangeMP3Tags::HeadFieldCount; ++field) {
        const QString text = tags.RememberedHeadText(ChangeMP3Tags::HeadField(field));
        (void)tags.FindFrameTextRange(QStringLiteral("TIT2"), text);
    }
    tags.LoadSongInfo(fuzzsupport::writeInput(QStringLiteral("input.wav"), data, size));
    return 0;
}
