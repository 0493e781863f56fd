#pragma once
// The PC's sound input through SDL2's capture. The device is opened without a
// callback: SDL's own thread queues what it captures, and Read takes it from
// that queue, so no thread of ours ever waits on SDL's and closing is only
// SDL_CloseAudioDevice. SDL converts to the requested format itself.
#include "platform/SoundInput.h"

#include <cstdint>

class CSdlSoundInput : public CSoundInput
{
public:
    CSdlSoundInput() = default;
    ~CSdlSoundInput() override;
    CSdlSoundInput(const CSdlSoundInput&) = delete;
    CSdlSoundInput& operator=(const CSdlSoundInput&) = delete;

    [[nodiscard]] bool ListDevices(std::vector<std::string>& names) override;
    [[nodiscard]] bool Open(const std::string& name) override;
    bool IsOpen() const override { return m_nDevice != 0; }
    size_t Read(int16_t* values, size_t maxValues) override;
    void Close() override;

private:
    [[nodiscard]] bool InitSubsystem();

    uint32_t m_nDevice = 0;
    bool m_bSubsystem = false;
};
