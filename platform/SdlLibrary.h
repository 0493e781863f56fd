#pragma once
// SDL2, loaded at run time instead of with the program. Linked, it and what
// it brings along (the sound servers' clients, their codecs, the X and Wayland
// libraries of its video half: about thirty libraries) are loaded and bound at
// exec, on the one thread, before the program does anything else; loaded here,
// the program has it done on a thread of its own while it builds its window
// (LoadAhead) once its window shows the machine, and where SDL2 is missing it
// runs without sound and says why.
// SDL.h gives the types and constants only; nothing of SDL is linked.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <functional>
#include <string>

// The SDL functions the sound output and input use.
struct SDL_FUNCTIONS
{
    decltype(&SDL_SetMainReady) SetMainReady;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&SDL_GetAudioDeviceName) GetAudioDeviceName;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
    decltype(&SDL_DequeueAudio) DequeueAudio;
    decltype(&SDL_SetThreadPriority) SetThreadPriority;
    // Since SDL 2.0.16; null in an older one (the audio is then not started ahead).
    decltype(&SDL_TLSCleanup) TLSCleanup;
};

class CSdlLibrary
{
public:
    // The system's SDL2, as its package installs it.
    static constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

    // The functions, from the first call on (from any thread; the library
    // stays loaded until the program ends); null when SDL2 cannot be loaded
    // or lacks one of them. The first failure is said once on the standard
    // error (the program then runs without sound) and is kept in Error().
    static const SDL_FUNCTIONS* Functions();
    static std::string Error();
    // The functions with SDL's audio subsystem started for the caller (who
    // quits it again with QuitSubSystem(SDL_INIT_AUDIO)); null when SDL2 is
    // missing or its audio does not start.
    static const SDL_FUNCTIONS* StartAudio();
    // Loads SDL on a thread of its own, beside what the caller goes on with,
    // and starts its audio there: the sound servers' clients connect
    // meanwhile, and a StartAudio that follows finds it started. Functions()
    // and StartAudio() wait for it while it is under way. The audio started
    // ahead is quit again when the program ends. whenOver, if given, is
    // called once it is over, on that thread (at once, on the caller's, when
    // it is over already or no thread could be made); it calls nothing of
    // SDL there, whose memory for that thread is freed by then. Only the
    // first call starts anything.
    static void LoadAhead(std::function<void()> whenOver = {});

    // What Functions() does once with kLibraryName, for any library name:
    // loads it (kept loaded) and looks every function up; on failure error
    // names the library and the reason.
    [[nodiscard]] static bool Load(const char* name, SDL_FUNCTIONS& functions, std::string& error);
};
