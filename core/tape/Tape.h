#pragma once
// The cassette tape: the signal the machine's tape port hears, as 16-bit stereo
// frames at 44100 Hz, with its file forms (WAV, headerless raw frames, packed tape
// files and program files), the coder that turns a program into the machine's
// tape signal, the decoder that finds one, and the per-frame playback into and
// recording from the running machine.
//
// Every loader reads the file completely and checks it before it replaces
// anything: a file that fails leaves the tape as it was. Every writer writes a
// temporary file and renames it, so a failed write leaves no truncated file.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLzwCoder;

// One program found on or made for a tape signal. Frame indices that were not
// found read -1 (the decoder fills the record with 0xFF bytes first). The load
// address, the length and the name are the program's 20-byte tape header.
struct TAPE_RECORD_INFO
{
    int32_t nLeadPilotStart;
    int32_t nLeadPilotEnd;
    int32_t nSecondPilotStart;
    int32_t nSecondPilotEnd;
    int32_t nHeaderStart;
    uint16_t nAddress;
    uint16_t nLength;
    uint8_t name[16]; // the machine's character set
    int32_t nThirdPilotStart;
    int32_t nThirdPilotEnd;
    int32_t nDataStart;
    uint16_t nChecksum;
    int32_t nChecksumEnd; // start of the end cycle
    int32_t nTrailPilotStart;
    int32_t nTrailPilotEnd;
};
// The header fields lie together, in tape order. The record is never written to
// a file, so it keeps the natural alignment of its fields: references to them
// (std::max, test macros) stay valid.
static_assert(offsetof(TAPE_RECORD_INFO, nLength) == offsetof(TAPE_RECORD_INFO, nAddress) + 2);
static_assert(offsetof(TAPE_RECORD_INFO, name) == offsetof(TAPE_RECORD_INFO, nAddress) + 4);

// Why the last load or save failed.
enum TAPE_ERROR : int
{
    TAPE_OK = 0,
    TAPE_ERROR_OPEN,      // the file could not be opened or created
    TAPE_ERROR_FORMAT,    // not a file of this kind, or a form this program does not read
    TAPE_ERROR_TOO_LARGE, // more than CTape::kMaxFrames frames
    TAPE_ERROR_READ,      // short or failed read
    TAPE_ERROR_CODES,     // packed codes that do not decode
    TAPE_ERROR_MEMORY,
    TAPE_ERROR_NO_PROGRAM, // nothing to write or code
    TAPE_ERROR_WRITE,
};

class CTape
{
public:
    static constexpr int32_t kSampleRate = 44100;
    // The WAV sample rates the loader converts to kSampleRate.
    static constexpr int32_t kWaveMinRate = 8000;
    static constexpr int32_t kWaveMaxRate = 192000;
    // The one limit of every loader and of recording: 2^27 frames, about 50
    // minutes of signal and 512 MB of samples.
    static constexpr int64_t kMaxFrames = int64_t{1} << 27;
    static constexpr int32_t kRecordInitialFrames = 4194304;
    static constexpr int32_t kRecordGrowFrames = 2097152;
    // The coder's unit: a one-unit cycle is 9 high and 8 low frames.
    static constexpr int32_t kCoderUnit = 17;

    CTape();
    virtual ~CTape();
    CTape(const CTape&) = delete;
    CTape& operator=(const CTape&) = delete;

    // ---- Buffer

    // Room for bytes / 4 zero frames; the sample count becomes that and the
    // threshold 0. False when it cannot be allocated or passes kMaxFrames.
    [[nodiscard]] bool ResizeWaveBuffer(int64_t bytes);
    // Threshold := the mean over all frames of the larger channel, plus 1.
    void CalcThreshold();
    int32_t GetSampleCount() const { return m_nSampleCount; }
    // Left, right, left, right ... of GetSampleCount() frames.
    int16_t* GetSamples() { return m_Samples.data(); }
    const int16_t* GetSamples() const { return m_Samples.data(); }
    int16_t GetThreshold() const { return m_nThreshold; }
    void SetThreshold(int16_t threshold) { m_nThreshold = threshold; }
    TAPE_ERROR GetError() const { return m_nError; }
    // For a WAV file of a form the loader does not read (another encoding, sample
    // size or rate): a message for the user naming it and what is read; empty
    // after any other failure and after success.
    const std::string& GetErrorText() const { return m_strErrorText; }

    // ---- Files

    [[nodiscard]] bool LoadWaveFile(const std::string& path);
    [[nodiscard]] bool LoadRawFile(const std::string& path);
    [[nodiscard]] bool LoadTapFile(const std::string& path);
    // The record's header comes from the file and its name from the file name.
    [[nodiscard]] bool LoadBinFile(const std::string& path, TAPE_RECORD_INFO& record);
    [[nodiscard]] bool SaveWaveFile(const std::string& path);
    [[nodiscard]] bool SaveTapFile(const std::string& path);
    // The record's address and length, then the program data.
    [[nodiscard]] bool SaveBinFile(const TAPE_RECORD_INFO& record, const std::string& path);

    // The tape header name of a program file: "GAME.COD.bin" gives "GAME  .COD"
    // and six zero bytes, "hello.bin" gives "hello" and eleven blanks.
    static void MakeBinFileName(const std::string& path, uint8_t* name);

    // ---- Program data: the data bytes of the program last decoded or loaded.

    bool HasProgramData() const { return m_bHasProgramData; }
    const std::vector<uint8_t>& GetProgramData() const { return m_ProgramData; }
    void SetProgramData(const uint8_t* data, size_t size);
    void ClearProgramData();

    // ---- Coder and decoder

    // Synthesises the record's header and the program data from frame 0. With an
    // empty buffer it only measures: the signal position then holds the length in
    // frames. With a buffer it writes, and fails when the buffer ends first. The
    // record's checksum is computed first; its length must be the program data's.
    [[nodiscard]] bool WriteRecord(TAPE_RECORD_INFO& record);
    // Decodes the first program of the signal; with headerOnly it stops after the
    // header. A signal that holds no header the right way up is read upside
    // down as well. The checksum is not compared here.
    bool FindRecord(TAPE_RECORD_INFO& record, bool headerOnly);
    // With compare: whether the program data's checksum is the record's; without,
    // stores it in the record. False when there is no program data.
    [[nodiscard]] bool CalcChecksum(TAPE_RECORD_INFO& record, bool compare) const;
    static uint16_t Checksum(const uint8_t* data, size_t size);
    int32_t GetSignalPosition() const { return m_nSignalPos; }
    void SetSignalPosition(int32_t position) { m_nSignalPos = position; }

    // ---- Playback and recording (emulation thread; Start and Stop with it held)

    // Writes size / 4 frames of the tape into the buffer while playing; the rest
    // of a frame past the tape's end is silence, and the tape stops playing.
    void PlayFrame(int16_t* pFrame, int size);
    void Rewind() { m_nPlayPos = 0; }
    int32_t GetPlayPosition() const { return m_nPlayPos; }
    bool IsPlaying() const { return m_bPlaying.load(); }
    void SetPlaying(bool playing) { m_bPlaying.store(playing); }

    void StartRecord(bool autoStart, bool autoEnd);
    // Appends size / 4 frames of the machine's output while recording.
    void RecordFrame(int size, const int16_t* pFrame);
    // Hands the recording over as the tape's signal, its threshold then that of
    // the whole recording (CalcThreshold), as a file of it would get.
    void StopRecord();
    bool IsRecording() const { return m_bRecording.load(); }
    bool IsAutoStartPending() const { return m_bAutoStartPending.load(); }
    bool IsAutoEndEnabled() const { return m_bAutoEnd.load(); }
    int32_t GetRecordedCount() const { return m_nRecordCount; }

private:
    void ResetError();
    // Note the error; false, for "return Fail(...)".
    bool Fail(TAPE_ERROR error);
    bool FailWaveForm(int id, unsigned value);
    static std::string WaveFormText(int id, unsigned value);
    // Replaces the signal by the frames (a whole buffer, count frames in use).
    void TakeSamples(std::vector<int16_t>&& samples, int32_t count);
    [[nodiscard]] bool AllocateFrames(std::vector<int16_t>& buffer, int64_t frames);
    // Frames of the record's signal; with a buffer they are written, and -1 when
    // it is shorter than that.
    static int64_t Synthesize(const TAPE_RECORD_INFO& record, const std::vector<uint8_t>& data, int16_t* out,
                              int64_t capacity);
    // Decoder primitives over m_Samples from m_nSignalPos; each advances it.
    static int32_t CycleLength(const int16_t* frames, int64_t count, int64_t& position, int16_t threshold,
                               bool inverted);
    // FindRecord at one polarity (m_bInverted).
    [[nodiscard]] bool DecodeRecord(TAPE_RECORD_INFO& record, bool headerOnly);
    int32_t NextCycle();
    int32_t Units(int32_t length) const;
    int64_t FindPilot(int minCycles, int64_t& start);
    [[nodiscard]] bool FindMarker();
    [[nodiscard]] bool ReadBit(int& bit);
    [[nodiscard]] bool ReadByte(uint8_t& byte);
    [[nodiscard]] bool FindEnd();
    CLzwCoder& Coder();

    std::atomic<bool> m_bPlaying{false};
    std::vector<int16_t> m_Samples;
    int32_t m_nSampleCount = 0;
    int32_t m_nPlayPos = 0;

    std::atomic<bool> m_bRecording{false};
    std::vector<int16_t> m_RecordBuffer;
    int32_t m_nRecordCount = 0;
    int32_t m_nRecordCapacity = 0;
    std::atomic<bool> m_bAutoStartPending{true};
    std::atomic<bool> m_bAutoEnd{true};
    int32_t m_nAutoStartRun = 0;

    std::vector<uint8_t> m_ProgramData;
    bool m_bHasProgramData = false;

    int32_t m_nSignalPos = 0;
    int16_t m_nThreshold = 0;
    int32_t m_nPrevCycle = 0;
    int32_t m_nUnitLength = 0; // mean cycle of the last pilot found
    bool m_bInverted = false;  // the decoder reads frames below the threshold as high

    std::unique_ptr<CLzwCoder> m_pCoder;
    TAPE_ERROR m_nError = TAPE_OK;
    std::string m_strErrorText;
};
