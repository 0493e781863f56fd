#pragma once
// The PC's sound input as the tape manager uses it: a list of capture devices
// and one of them open at 44100 Hz, 16-bit stereo, read without ever waiting.
// platform/SdlSoundInput is the real one; tests feed their own signal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSoundInput
{
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    virtual ~CSoundInput() = default;

    // False when the PC offers no sound input at all. True with an empty list
    // when only the system's default input can be used (its devices cannot be
    // listed, or there is no other).
    [[nodiscard]] virtual bool ListDevices(std::vector<std::string>& names) = 0;
    // Opens the named device (empty: the default) and starts it. False when it
    // cannot be opened at that format.
    [[nodiscard]] virtual bool Open(const std::string& name) = 0;
    virtual bool IsOpen() const = 0;
    // Copies up to maxValues values (left, right, ...) of what has arrived since
    // the last read; returns at once, with 0 when nothing has.
    virtual size_t Read(int16_t* values, size_t maxValues) = 0;
    virtual void Close() = 0;
};
