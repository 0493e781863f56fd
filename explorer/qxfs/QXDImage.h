#pragma once
// One open disk image (or one logical disk inside it) with one recognised file system.
// The base class does everything the file systems share: opening with an advisory
// lock, listing a directory of the flat catalogue, extraction with the optional program
// header and log, the text and picture views, and the first steps of adding a file.
#include "qxfs/HostFile.h"
#include "qxfs/ImageFile.h"
#include "qxfs/ImageRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class IImageViewer;

// A PC file being extracted or added, with the values that travel with it.
struct HOST_FILE
{
    CHostFile file;
    int32_t useHeader = 0; // the file starts with a program header
    std::string name;      // PC name (extraction) or name without extension (adding)
    std::string extension; // without the dot
    int32_t loadAddress = 0;
    int64_t length = 0;  // bytes of machine data (extraction: the entry's length)
    int64_t written = 0; // extraction: the bytes of data the PC file got
};

class CQXDImage
{
public:
    explicit CQXDImage(const IMAGE_INFO& info);
    virtual ~CQXDImage();
    CQXDImage(const CQXDImage&) = delete;
    CQXDImage& operator=(const CQXDImage&) = delete;

    [[nodiscard]] bool OpenImage();
    [[nodiscard]] bool ReopenImage();
    void CloseImage();
    void SetDestinationFolder(const std::filesystem::path& folder);
    void SetViewer(IImageViewer* pViewer) { m_pViewer = pViewer; }

    [[nodiscard]] virtual bool ReadCatalogue();
    virtual std::string GetInfoText();
    bool FindFirst(CATALOGUE_ITEM& item, int32_t directory);
    bool FindNext(CATALOGUE_ITEM& item, int32_t directory);

    // Starts an extraction into the destination folder: the report is emptied, and the
    // folders made from now on belong to this extraction (a second entry of the same name
    // gets a folder of its own).
    void BeginExtraction();
    // One record for each file and directory extracted since BeginExtraction.
    const std::vector<EXTRACT_RECORD>& GetExtractReport() const { return m_Report; }
    // True when the whole item was written (a directory: every entry in it); the report
    // says what became of each entry.
    [[nodiscard]] virtual bool ExtractItem(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog);
    [[nodiscard]] virtual bool ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog);
    // False when nothing could be shown: the last error, and for a PC file that could not be
    // made its path and the system's error (GetLastHostPath, GetLastHostErrno), say why.
    // A file cut short is shown as far as it goes (true, with the reader's error).
    [[nodiscard]] virtual bool ViewAsText(const CATALOGUE_ITEM& item);
    [[nodiscard]] virtual bool ViewAsSprite(const CATALOGUE_ITEM& item);
    virtual ADD_RESULT AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader);
    [[nodiscard]] virtual bool DeleteItem(const CATALOGUE_ITEM& item);
    virtual int GetExtraColumnTitleId() const { return 0; }
    virtual std::string FormatExtraColumn(int32_t extra) const { return std::string(); }

    // Sequential read of one file's bytes, following the file system's allocation.
    virtual void BeginRead(int64_t total);
    virtual int64_t SeekInFile(int64_t offset);
    [[nodiscard]] virtual bool SeekToFileStart(const CATALOGUE_ITEM& item);
    virtual uint8_t ReadByte(int64_t& remaining);
    virtual uint16_t ReadWord(int64_t& remaining);

    // The text view's conversion: UTF-16LE with a byte-order mark. A view that does not show
    // the whole file ends with a line saying how much it shows.
    [[nodiscard]] bool RenderText(const CATALOGUE_ITEM& item, std::vector<uint8_t>& text);
    // The picture view's bytes: at most the item's length, ending at the first failed read.
    [[nodiscard]] bool ReadFileData(const CATALOGUE_ITEM& item, std::vector<uint8_t>& data);

    [[nodiscard]] bool ParseAddFileHeader(HOST_FILE& host);
    // The log line of an extracted file (its data in host.file, host.written bytes of it).
    [[nodiscard]] bool WriteExtractLog(HOST_FILE& host);

    IMAGE_ERROR GetLastError() const { return m_nLastError; }
    // The PC file a view could not make, and the system's error.
    int GetLastHostErrno() const { return m_nHostErrno; }
    const std::filesystem::path& GetLastHostPath() const { return m_HostPath; }
    // What the last successful add made of the file.
    const ADD_OUTCOME& GetAddOutcome() const { return m_AddOutcome; }
    bool IsOpen() const { return m_File.IsOpen(); }
    bool IsReadOnly() const { return m_bReadOnly != 0; }
    const IMAGE_INFO& GetImageInfo() const { return m_Info; }
    const std::vector<CATALOGUE_ITEM>& GetItems() const { return m_Items; }
    int32_t GetEntryCount() const { return m_nEntryCount; }
    int32_t GetBlockCount() const { return m_nBlockCount; }
    // Bytes of the disk that are really there (the range cut to the file's end).
    int64_t GetDiskLength() const { return m_File.Length(); }
    const std::filesystem::path& GetDestinationFolder() const { return m_DestFolder; }

    // A catalogue name made safe as one PC file name inside the destination folder.
    static std::string MakeSafeHostName(const std::string& name);
    // The name with "_n" before its extension (the text from its last dot on).
    static std::string NumberedName(const std::string& name, int number);
    // The longest file a program header can describe.
    static constexpr int64_t kMaxHeaderLength = 0xFFFF;

    static constexpr size_t kTransferSize = 4096;
    // The text view shows a bounded part of a file, so that a window opens at once whatever
    // length a catalogue claims: this many of its bytes, this much UTF-16 text.
    static constexpr int64_t kMaxTextSource = 128 << 10;
    static constexpr int64_t kMaxTextOutput = 1 << 20;
    static constexpr int64_t kMaxTextLines = 8192;

protected:
    static uint16_t GetWord(const uint8_t* p, size_t offset)
    {
        return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
    }
    static void PutWord(uint8_t* p, size_t offset, uint32_t value)
    {
        p[offset] = static_cast<uint8_t>(value);
        p[offset + 1] = static_cast<uint8_t>(value >> 8);
    }

    // The free-space texts: string id, then the counts that fill it.
    static std::string FormatInfoText(int id, int64_t entries, int64_t units, int64_t bytes);
    // The counters of the info line, kept at 0 or more.
    void SetCounters(int64_t entries, int64_t blocks);

    // Seek and read or write within the disk, setting error 4 or 5 on failure.
    [[nodiscard]] bool ReadDisk(int64_t position, void* buffer, size_t count);
    [[nodiscard]] bool WriteDisk(int64_t position, const void* buffer, size_t count);

    // Common steps of adding: read-only check, opening the PC file, its header.
    // ADD_RESULT_OK when the file system can go on.
    [[nodiscard]] ADD_RESULT BeginAdd(HOST_FILE& host, const std::filesystem::path& hostPath, bool useHeader);
    // Writes the PC file's data from the block on, the last block padded with zeros.
    // Refuses (error 4) when the blocks would leave the disk.
    [[nodiscard]] bool CopyBlocksToImage(HOST_FILE& host, int64_t startBlock);
    // Says what a successful add stored.
    void SetAddOutcome(const std::string& storedName, int64_t storedLength);

    // Reads the next piece of an item's data: at most `count` bytes into the buffer, fewer
    // (down to 0) where the image holds no more of it.
    using DATA_READER = std::function<size_t(uint8_t* buffer, size_t count)>;
    // Writes an item's data into a new PC file of a free name (".bin" and the header when
    // asked for and the file can carry one), as far as the reader delivers it; the log
    // line and the report's record follow. True for the whole file (and its log line).
    [[nodiscard]] bool ExtractWith(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog,
                                   const DATA_READER& read);

    IMAGE_ERROR m_nLastError = IMAGE_ERROR_NONE;
    CImageFile m_File;
    int32_t m_bReadOnly = 0;
    std::filesystem::path m_DestFolder;
    IMAGE_INFO m_Info;
    uint16_t m_Header[2] = {0, 0};
    uint8_t m_Sector[512] = {};
    std::vector<uint8_t> m_Transfer;
    std::vector<CATALOGUE_ITEM> m_Items;
    std::vector<size_t> m_EnumStack;
    size_t m_nEnumIndex = 0;
    int32_t m_nEntryCount = 0;
    int32_t m_nBlockCount = 0;
    int64_t m_nReadPos = 0;
    int64_t m_nReadTotal = 0;
    IImageViewer* m_pViewer = nullptr;
    std::vector<EXTRACT_RECORD> m_Report;
    std::filesystem::path m_ExtractRoot;
    std::vector<std::filesystem::path> m_MadeFolders; // by this extraction
    std::string m_strEntryPath;                       // of the directory being extracted
    ADD_OUTCOME m_AddOutcome;
    int m_nHostErrno = 0;
    std::filesystem::path m_HostPath;

private:
    // The extraction's record of an item, its path and name filled in.
    EXTRACT_RECORD& AddRecord(const CATALOGUE_ITEM& item, int32_t status);
    std::string RelativeToRoot(const std::filesystem::path& path) const;
    // The log's start address; false (error 4 or 5) when the words cannot be read.
    [[nodiscard]] bool LogStartAddress(HOST_FILE& host, int32_t& start);
    // Appends the file's line to the folder's log; logName gets the log's name there, and a
    // failure the system's error.
    [[nodiscard]] bool AppendLogLine(const HOST_FILE& host, int32_t start, std::string& logName,
                                     int& hostErrno);
    [[nodiscard]] bool ExtractTree(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog,
                                   std::vector<int32_t>& entered, int depth);
    void WriteChar(std::vector<uint8_t>& text, char16_t ch, int64_t& column);
};
