// Writes the alarm clock's built-in sound: a RIFF WAVE file of 8-bit mono PCM at 22050 samples a
// second, 28032 samples long (about 1.3 s), four short beeps and a rest, so that it loops as a
// steady alarm. The build runs it and puts the file into the program's resources.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kSamples = 28032;
constexpr int kBeeps = 4;
constexpr int kBeepSamples = 2800;
constexpr int kGapSamples = 1400;
constexpr int kFadeSamples = 180;
constexpr double kAmplitude = 100.0;
constexpr double kToneHz = 1050.0;
constexpr double kOvertoneHz = 2100.0;

void put16(std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

void putTag(std::vector<unsigned char>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

unsigned char sampleAt(int n)
{
    const int period = kBeepSamples + kGapSamples;
    const int beep = n / period;
    const int within = n % period;
    if (beep >= kBeeps || within >= kBeepSamples)
        return 128;
    // Soft edges, so that no beep clicks.
    const double fade = std::min({1.0, within / double(kFadeSamples), (kBeepSamples - within) / double(kFadeSamples)});
    const double t = within / double(kRate);
    const double v
        = 0.8 * std::sin(2 * std::numbers::pi * kToneHz * t) + 0.2 * std::sin(2 * std::numbers::pi * kOvertoneHz * t);
    return static_cast<unsigned char>(std::lround(128.0 + kAmplitude * fade * v));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> out;
    putTag(out, "RIFF");
    put32(out, 36 + kSamples);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate); // bytes a second
    put16(out, 1); // block align
    put16(out, 8); // bits a sample
    putTag(out, "data");
    put32(out, kSamples);
    for (int n = 0; n < kSamples; ++n)
        out.push_back(sampleAt(n));
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file ? 0 : 1;
}
