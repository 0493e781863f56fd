#pragma once
// Cuts the programs a cassette player plays into the sound input out of the
// signal. The signal comes in one-second blocks (44100 frames of 16-bit stereo);
// the last five of them are kept, oldest first. While listening, every block
// searches those five seconds for a program's tape header; once one is found
// the signal from the start of its leading pilot is written to a capture file,
// block by block, until the block just written ends in a tenth of a second of
// quiet. The finished file is a headerless capture the tape manager lists.
//
// A header is looked for only in the signal after the last capture (or after a
// header that could not be captured), so a recording shorter than the window
// is captured once, not again with every block that still holds its header.
// The search finds the level between high and low from the signal itself, so a
// tape is found wherever its levels sit and whichever way up it comes; sound
// through a whole window with no header in it is reported once.
//
// Plain C++ on the caller's thread; the tape manager runs it on the UI thread.
#include "tape/Tape.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TAPE_CAPTURE_EVENT
{
    enum TYPE
    {
        HEADER,       // a header was found (name, address, length)
        NO_FILE,      // ... but no capture file could be made in the folder
        CAPTURED,     // a capture ended; path is the finished file
        WRITE_FAILED, // the capture file could not be written; it is removed
        NO_TAPE,      // sound through a whole window, but no header in it
    };
    TYPE nType = HEADER;
    std::string strName; // the header's name, trimmed of blanks
    uint16_t nAddress = 0;
    uint16_t nLength = 0;
    std::string strPath;
};

class CTapeCapture
{
public:
    static constexpr int32_t kBlockFrames = CTape::kSampleRate; // one second
    static constexpr int64_t kBlockBytes = int64_t{kBlockFrames} * 4;
    static constexpr int kWindowBlocks = 5;
    static constexpr int32_t kWindowFrames = kBlockFrames * kWindowBlocks;
    // The end of a recording: this many frames at the end of a chunk that stay
    // within kQuietLevel of the chunk's running mean.
    static constexpr int32_t kEndQuietFrames = 4410;
    static constexpr int32_t kQuietLevel = 128;

    CTapeCapture();
    // An unfinished capture file is closed and removed.
    ~CTapeCapture();
    CTapeCapture(const CTapeCapture&) = delete;
    CTapeCapture& operator=(const CTapeCapture&) = delete;

    // The folder the capture files are made in ("tapXXXXXX.tmp").
    void SetFolder(const std::string& folder) { m_strFolder = folder; }
    const std::string& GetFolder() const { return m_strFolder; }

    // Back to listening on five seconds of silence; an unfinished capture is
    // removed.
    void Reset();
    // One block of kBlockFrames frames; what it brought about, in order.
    std::vector<TAPE_CAPTURE_EVENT> AddBlock(const int16_t* frames);
    // Signal of any length (values: left, right, ...): cut into blocks, each one
    // handled by AddBlock as soon as it is complete; the rest waits for more.
    std::vector<TAPE_CAPTURE_EVENT> Feed(const int16_t* values, size_t count);

    // The block that came last (kBlockFrames frames), silence before the first.
    const int16_t* NewestBlock() const;
    bool IsCapturing() const { return m_pFile != nullptr; }
    int64_t GetBlockCount() const { return m_nBlocks; }

    // Whether the chunk of frames ends with kEndQuietFrames frames whose level,
    // the mean of their two channels, stays within kQuietLevel of the mean of
    // the levels before it in the chunk.
    static bool IsRecordEnd(const int16_t* frames, int64_t count);
    // Whether the level of the frames (the mean of their two channels) moves
    // by more than twice kQuietLevel: sound rather than silence.
    static bool IsSound(const int16_t* frames, int64_t count);

private:
    void Search(std::vector<TAPE_CAPTURE_EVENT>& events);
    // Writes the part of the chunk from the record start on, and ends the
    // capture when the chunk ends it or the write fails (the file then removed).
    void Append(const int16_t* frames, int64_t count, std::vector<TAPE_CAPTURE_EVENT>& events);
    void Abandon();

    std::string m_strFolder;
    std::vector<int16_t> m_Window;  // kWindowFrames frames, the newest block last
    std::vector<int16_t> m_Pending; // values of the block being assembled
    int64_t m_nBlocks = 0;
    // Frames at the window's start that are not searched again (already captured,
    // or holding a header that could not be captured).
    int32_t m_nSearchFrom = 0;
    // Blocks of sound in a row while listening, and whether their finding no
    // header has been said.
    int m_nSoundBlocks = 0;
    bool m_bNoTapeSaid = false;
    CTape m_SearchTape;

    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    int64_t m_nRecordStart = 0; // frame within the first window written
    int64_t m_nFramesSeen = 0;  // frames handed to Append, the part before the start included
};
