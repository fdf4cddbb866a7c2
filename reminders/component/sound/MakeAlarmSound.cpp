// Writes the component's default alarm sound: three short rising beeps as a 16-bit mono PCM wave
// file. The sound is made here from a formula so the program ships no recorded sound of anyone's.
//
// Usage: MakeAlarmSound <output.wav>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

void PutText(std::vector<unsigned char>& out, const char* four) { out.insert(out.end(), four, four + 4); }

// One beep: a tone with its octave above, faded in and out over 8 ms so it starts and ends without
// a click.
void Beep(std::vector<int16_t>& samples, double hz, double seconds) {
    const int n = static_cast<int>(seconds * kRate), fade = kRate * 8 / 1000;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        double gain = 1.0;
        if (i < fade) gain = double(i) / fade;
        if (n - i < fade) gain = double(n - i) / fade;
        const double v = 0.7 * std::sin(2 * kPi * hz * t) + 0.2 * std::sin(4 * kPi * hz * t);
        samples.push_back(static_cast<int16_t>(std::lround(v * gain * 0.8 * 32767)));
    }
}

void Silence(std::vector<int16_t>& samples, double seconds) {
    samples.insert(samples.end(), static_cast<size_t>(seconds * kRate), 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    std::vector<int16_t> samples;
    for (double hz : {880.0, 988.0, 1175.0}) {
        Beep(samples, hz, 0.16);
        Silence(samples, 0.08);
    }
    Silence(samples, 0.2);

    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<unsigned char> file;
    PutText(file, "RIFF");
    Put32(file, 36 + dataBytes);
    PutText(file, "WAVE");
    PutText(file, "fmt ");
    Put32(file, 16);
    Put16(file, 1);  // PCM
    Put16(file, 1);  // mono
    Put32(file, kRate);
    Put32(file, kRate * 2);
    Put16(file, 2);
    Put16(file, 16);
    PutText(file, "data");
    Put32(file, dataBytes);
    for (int16_t s : samples) Put16(file, static_cast<uint16_t>(s));

    // Written whole under a temporary name first, so an interrupted build leaves no cut sound behind.
    const std::string target = argv[1], temporary = target + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        std::perror(temporary.c_str());
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
