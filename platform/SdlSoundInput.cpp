#include "platform/SdlSoundInput.h"

#include "platform/SdlLibrary.h"

#include <algorithm>
#include <cstring>

namespace
{
// What SDL calls the one entry of a driver that can only open its default
// input; the default entry of the list stands for it.
constexpr const char* kSdlDefaultCaptureName = "System audio capture device";
} // namespace

CSdlSoundInput::~CSdlSoundInput()
{
    Close();
    if (m_bSubsystem)
        CSdlLibrary::Functions()->QuitSubSystem(SDL_INIT_AUDIO);
}

bool CSdlSoundInput::InitSubsystem()
{
    if (m_bSubsystem)
        return true;
    if (CSdlLibrary::StartAudio() == nullptr)
        return false;
    m_bSubsystem = true;
    return true;
}

bool CSdlSoundInput::ListDevices(std::vector<std::string>& names)
{
    names.clear();
    if (!InitSubsystem())
        return false;
    const SDL_FUNCTIONS& sdl = *CSdlLibrary::Functions();
    const int count = sdl.GetNumAudioDevices(1);
    if (count < 0)
        return true; // the devices cannot be listed, but the default can be opened
    if (count == 0)
        return false;
    for (int i = 0; i < count; i++)
    {
        const char* name = sdl.GetAudioDeviceName(i, 1);
        if (name != nullptr && *name != '\0' && std::strcmp(name, kSdlDefaultCaptureName) != 0)
            names.emplace_back(name);
    }
    return true;
}

bool CSdlSoundInput::Open(const std::string& name)
{
    Close();
    if (!InitSubsystem())
        return false;
    SDL_AudioSpec want = {};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = 4096;
    want.callback = nullptr; // queued: read with SDL_DequeueAudio
    SDL_AudioSpec have;
    const SDL_FUNCTIONS& sdl = *CSdlLibrary::Functions();
    m_nDevice = sdl.OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
    if (m_nDevice == 0)
        return false;
    sdl.PauseAudioDevice(m_nDevice, 0);
    return true;
}

size_t CSdlSoundInput::Read(int16_t* values, size_t maxValues)
{
    if (m_nDevice == 0 || values == nullptr || maxValues == 0)
        return 0;
    // Whole frames only, so left and right never trade places.
    const size_t frameBytes = sizeof(int16_t) * kChannels;
    const size_t maxBytes = (maxValues * sizeof(int16_t)) / frameBytes * frameBytes;
    const SDL_FUNCTIONS& sdl = *CSdlLibrary::Functions(); // a device is open: SDL is there
    const Uint32 queued = sdl.GetQueuedAudioSize(m_nDevice) / frameBytes * frameBytes;
    const Uint32 wanted = static_cast<Uint32>(std::min<size_t>(maxBytes, queued));
    if (wanted == 0)
        return 0;
    const Uint32 got = sdl.DequeueAudio(m_nDevice, values, wanted);
    return got / sizeof(int16_t);
}

void CSdlSoundInput::Close()
{
    if (m_nDevice != 0)
    {
        CSdlLibrary::Functions()->CloseAudioDevice(m_nDevice);
        m_nDevice = 0;
    }
}
