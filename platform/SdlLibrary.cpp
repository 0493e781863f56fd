#include "platform/SdlLibrary.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
struct LOADED
{
    SDL_FUNCTIONS functions = {};
    bool bOk = false;
    std::string strError;
    std::thread ahead; // LoadAhead's
    std::mutex aheadMutex;
    std::condition_variable aheadOver;
    bool bAheadUnderWay = false; // under aheadMutex
    bool bAudioAhead = false;    // its reference to the audio subsystem, set before it is over
    std::vector<std::function<void()>> whenOver; // under aheadMutex: called once it is over
};

// Never destroyed: a load ahead may still be under way when the program ends.
LOADED& TheLoaded()
{
    static LOADED* pLoaded = new LOADED;
    return *pLoaded;
}

// Once per process; a caller that comes while another thread loads waits for it.
const LOADED& Loaded()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       LOADED& loaded = TheLoaded();
                       loaded.bOk =
                           CSdlLibrary::Load(CSdlLibrary::kLibraryName, loaded.functions, loaded.strError);
                       if (!loaded.bOk)
                           std::fprintf(stderr, "qx: no sound: %s\n", loaded.strError.c_str());
                   });
    return TheLoaded();
}

const SDL_FUNCTIONS* StartAudioHere(const SDL_FUNCTIONS* sdl)
{
    if (sdl == nullptr)
        return nullptr;
    sdl->SetMainReady();
    // The program ends on SIGINT and SIGTERM in order itself; SDL's own handlers
    // would take the signal (for a quit event nobody reads) while they are installed.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return sdl->InitSubSystem(SDL_INIT_AUDIO) == 0 ? sdl : nullptr;
}

// LoadAhead's thread: the load, then the audio started. SDL's calls leave this
// thread memory of its own (its error text), freed before it ends; an SDL
// that cannot free it only loads here.
void RunAhead()
{
    LOADED& loaded = TheLoaded();
    const SDL_FUNCTIONS* sdl = CSdlLibrary::Functions();
    if (sdl != nullptr && sdl->TLSCleanup != nullptr)
    {
        loaded.bAudioAhead = StartAudioHere(sdl) != nullptr;
        sdl->TLSCleanup();
    }
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(loaded.aheadMutex);
        loaded.bAheadUnderWay = false;
        calls.swap(loaded.whenOver);
        loaded.aheadOver.notify_all();
    }
    for (const std::function<void()>& call : calls)
        call();
}

void StartAhead()
{
    LOADED& loaded = TheLoaded();
    {
        std::lock_guard<std::mutex> lock(loaded.aheadMutex);
        loaded.bAheadUnderWay = true;
    }
    try
    {
        loaded.ahead = std::thread(RunAhead);
    }
    catch (const std::system_error&)
    {
        // No thread: the first caller of Functions() or StartAudio() loads it.
        std::lock_guard<std::mutex> lock(loaded.aheadMutex);
        loaded.bAheadUnderWay = false;
        loaded.aheadOver.notify_all();
        return;
    }
    // A program that ends at once (its start failed) waits for it: the
    // libraries' own ends must not run under its feet. Every device is closed
    // by then; the audio's last reference goes.
    std::atexit(
        []
        {
            LOADED& loaded = TheLoaded();
            if (loaded.ahead.joinable())
                loaded.ahead.join();
            if (loaded.bAudioAhead)
                loaded.functions.QuitSubSystem(SDL_INIT_AUDIO);
        });
}

void WaitForAhead()
{
    LOADED& loaded = TheLoaded();
    std::unique_lock<std::mutex> lock(loaded.aheadMutex);
    loaded.aheadOver.wait(lock, [&loaded] { return !loaded.bAheadUnderWay; });
}

template <typename FUNCTION>
bool Find(void* pLibrary, const char* library, const char* name, FUNCTION& function, std::string& error)
{
    function = reinterpret_cast<FUNCTION>(::dlsym(pLibrary, name));
    if (function == nullptr && error.empty())
        error = std::string(library) + " has no " + name;
    return function != nullptr;
}
} // namespace

const SDL_FUNCTIONS* CSdlLibrary::Functions()
{
    const LOADED& loaded = Loaded();
    return loaded.bOk ? &loaded.functions : nullptr;
}

std::string CSdlLibrary::Error()
{
    return Loaded().strError;
}

const SDL_FUNCTIONS* CSdlLibrary::StartAudio()
{
    // Started ahead, this only counts the caller's reference.
    WaitForAhead();
    return StartAudioHere(Functions());
}

void CSdlLibrary::LoadAhead(std::function<void()> whenOver)
{
    static std::once_flag once;
    std::call_once(once, StartAhead);
    if (!whenOver)
        return;
    LOADED& loaded = TheLoaded();
    {
        std::lock_guard<std::mutex> lock(loaded.aheadMutex);
        if (loaded.bAheadUnderWay)
        {
            loaded.whenOver.push_back(std::move(whenOver));
            return;
        }
    }
    whenOver();
}

bool CSdlLibrary::Load(const char* name, SDL_FUNCTIONS& functions, std::string& error)
{
    functions = {};
    error.clear();
    // Its own symbols stay out of the program's: nothing else resolves against them.
    void* pLibrary = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (pLibrary == nullptr)
    {
        const char* pError = ::dlerror();
        error = pError ? pError : std::string(name) + ": could not be loaded";
        return false;
    }
    bool ok = true;
#define QX_SDL_FIND(function) ok = Find(pLibrary, name, "SDL_" #function, functions.function, error) && ok
    QX_SDL_FIND(SetMainReady);
    QX_SDL_FIND(SetHint);
    QX_SDL_FIND(InitSubSystem);
    QX_SDL_FIND(QuitSubSystem);
    QX_SDL_FIND(GetError);
    QX_SDL_FIND(OpenAudioDevice);
    QX_SDL_FIND(PauseAudioDevice);
    QX_SDL_FIND(CloseAudioDevice);
    QX_SDL_FIND(GetNumAudioDevices);
    QX_SDL_FIND(GetAudioDeviceName);
    QX_SDL_FIND(GetQueuedAudioSize);
    QX_SDL_FIND(DequeueAudio);
    QX_SDL_FIND(SetThreadPriority);
#undef QX_SDL_FIND
    functions.TLSCleanup =
        reinterpret_cast<decltype(functions.TLSCleanup)>(::dlsym(pLibrary, "SDL_TLSCleanup"));
    if (!ok)
        functions = {};
    return ok;
}
