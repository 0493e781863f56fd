#pragma once
// One file of the tape manager's list: a program file, a WAV file, a packed tape
// file or a raw capture made by the manager. It knows how the file's tape signal
// is obtained (its kind), what the analysis of that signal found, and writes the
// file out again as another kind. The signal is never kept: every analysis and
// every conversion loads the file into a fresh tape and decodes it there, so a
// unit is small and can be copied to the analysis worker and back.
//
// Plain C++: the tests and the worker use it without a window.
#include <cstdint>
#include <string>

enum TAPE_UNIT_KIND : int32_t
{
    TAPE_UNIT_NONE = -1,
    TAPE_UNIT_BIN = 0,     // program file: address, length, data (or the 20-byte header form)
    TAPE_UNIT_WAV = 1,     // WAV file
    TAPE_UNIT_TAP = 2,     // packed tape file (a state container with a tape block)
    TAPE_UNIT_CAPTURE = 3, // headerless 44100 Hz 16-bit stereo frames, as the capture writes them
};

class CTapeUnit
{
public:
    // The numbers a unit shows while they are unknown.
    static constexpr int32_t kUnknown = -1;

    CTapeUnit() = default;
    virtual ~CTapeUnit() = default;
    CTapeUnit(const CTapeUnit&) = default;
    CTapeUnit& operator=(const CTapeUnit&) = default;

    // Describes an existing file the user added; its kind is the first of the
    // WAV, packed tape and program file tests that accepts it. False for a file
    // that is not there (the unit unchanged) or that no test accepts.
    [[nodiscard]] bool SetFile(const std::string& path);
    // Describes a capture file; false when it is not there.
    [[nodiscard]] bool SetCaptured(const std::string& path);

    // Loads the file into a fresh tape and decodes its first program: address,
    // length, name, playing time, length in frames and the checksum state. False
    // (the unit unchanged) when the file cannot be loaded or holds no header.
    [[nodiscard]] bool Analyse();

    // Writes the file into the folder as kind 0, 1 or 2, named after the tape
    // name (MakeSaveName). The file is made anew: an existing file of that name
    // is never replaced, and a failed write leaves nothing behind. pWritten, when
    // given, receives the path written.
    [[nodiscard]] bool SaveAs(const std::string& folder, TAPE_UNIT_KIND targetKind,
                              std::string* pWritten = nullptr) const;

    // The name SaveAs gives the file: the tape name, or the source file's base
    // name when the tape name is unusable (empty, only blanks or dots); the last
    // component only (no folder, no drive prefix such as "A:"), control
    // characters replaced, leading dots removed; then ".tap", ".wav", or for a
    // program file ".bin" unless the name has an extension other than ".bin".
    static std::string MakeSaveName(const std::string& tapeName, const std::string& sourcePath,
                                    TAPE_UNIT_KIND targetKind);

    // The kind tests of added files.
    // A PCM WAV file of a form the tape loader reads; only the bounded format
    // header and the chunk headers up to "data" are read.
    static bool IsWaveFile(const std::string& path);
    // A state container with a tape block.
    static bool IsTapFile(const std::string& path);
    // Address and length words whose length gives the file's size (L + 4 or L + 22).
    static bool IsBinFile(const std::string& path);

    TAPE_UNIT_KIND GetKind() const { return m_nKind; }
    int32_t GetAddress() const { return m_nAddress; }
    int32_t GetLength() const { return m_nLength; }
    int32_t GetTime() const { return m_nTime; } // milliseconds
    int32_t GetWaveLength() const { return m_nWaveLength; }
    bool IsAnalysed() const { return m_nWaveLength != kUnknown; }
    bool IsChecksumOk() const { return m_bChecksum; }
    std::string GetName() const { return m_strName; }
    std::string GetPath() const { return m_strPath; }

private:
    TAPE_UNIT_KIND m_nKind = TAPE_UNIT_NONE;
    int32_t m_nAddress = kUnknown;
    int32_t m_nLength = kUnknown;
    int32_t m_nTime = kUnknown;
    int32_t m_nWaveLength = kUnknown;
    bool m_bChecksum = false;
    std::string m_strName;
    std::string m_strPath;
};
