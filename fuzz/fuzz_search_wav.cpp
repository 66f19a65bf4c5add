// Runs the song search's reader of .wav files over arbitrary bytes.
#include "FuzzSupport.h"
#include "library/FindSongTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FindSongTags tags;
    (void)tags.ReadSongInfo(fuzzsupport::writeInput(QStringLiteral("input.wav"), data, size));
    return 0;
}
