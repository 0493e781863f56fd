// The Tools menu's reading of a tool: the check of a library file's bytes (the
// gate before a child process loads the library) and the splitting of its
// parameter string. A file the check accepts has its header of this machine,
// its program and section header tables and every segment the loader maps
// inside it, its loadable segments in the order of their addresses and its
// dynamic section inside one of them; a parameter string gives arguments that
// come back the same when quoted and split again.
#include "FuzzTarget.h"

#include "platform/ToolsLoader.h"

#include <cstring>
#include <elf.h>
#include <link.h>
#include <string>
#include <vector>

namespace
{
using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

template <typename T>
T At(const uint8_t* data, uint64_t offset)
{
    T record;
    std::memcpy(&record, data + offset, sizeof record);
    return record;
}

bool Inside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

void CheckAcceptedLibrary(const uint8_t* data, size_t size)
{
    QX_FUZZ_CHECK(size >= sizeof(Ehdr) && size <= CToolsLoader::kMaxLibrarySize);
    const Ehdr header = At<Ehdr>(data, 0);
    QX_FUZZ_CHECK(std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0);
    QX_FUZZ_CHECK(header.e_type == ET_DYN);
    QX_FUZZ_CHECK(header.e_phentsize == sizeof(Phdr) && header.e_phnum > 0);
    QX_FUZZ_CHECK(Inside(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Phdr), size));
    std::vector<Phdr> loads;
    for (uint64_t i = 0; i < header.e_phnum; i++)
    {
        const Phdr segment = At<Phdr>(data, header.e_phoff + i * sizeof(Phdr));
        if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
            QX_FUZZ_CHECK(Inside(segment.p_offset, segment.p_filesz, size));
        if (segment.p_type != PT_LOAD)
            continue;
        QX_FUZZ_CHECK(loads.empty() ||
                      static_cast<unsigned __int128>(segment.p_vaddr) >=
                          static_cast<unsigned __int128>(loads.back().p_vaddr) + loads.back().p_memsz);
        loads.push_back(segment);
    }
    QX_FUZZ_CHECK(!loads.empty());
    for (uint64_t i = 0; i < header.e_phnum; i++)
    {
        const Phdr segment = At<Phdr>(data, header.e_phoff + i * sizeof(Phdr));
        if (segment.p_type != PT_DYNAMIC)
            continue;
        bool inside = false;
        for (const Phdr& load : loads)
            inside = inside || (segment.p_vaddr >= load.p_vaddr &&
                                static_cast<unsigned __int128>(segment.p_vaddr) + segment.p_memsz <=
                                    static_cast<unsigned __int128>(load.p_vaddr) + load.p_memsz);
        QX_FUZZ_CHECK(inside);
    }
    if (header.e_shoff != 0)
    {
        QX_FUZZ_CHECK(header.e_shentsize == sizeof(Shdr) && Inside(header.e_shoff, sizeof(Shdr), size));
        const uint64_t count = header.e_shnum != 0 ? header.e_shnum : At<Shdr>(data, header.e_shoff).sh_size;
        QX_FUZZ_CHECK(count <= size / sizeof(Shdr) && Inside(header.e_shoff, count * sizeof(Shdr), size));
        for (uint64_t i = 0; i < count; i++)
        {
            const Shdr section = At<Shdr>(data, header.e_shoff + i * sizeof(Shdr));
            QX_FUZZ_CHECK(section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL ||
                          Inside(section.sh_offset, section.sh_size, size));
        }
    }
}

void CheckSplitParameter(const std::string& parameter)
{
    const std::vector<std::string> arguments = CToolsLoader::SplitParameter(parameter);
    std::string quoted;
    size_t characters = 0;
    for (const std::string& argument : arguments)
    {
        QX_FUZZ_CHECK(argument.find('"') == std::string::npos);
        characters += argument.size();
        quoted += (quoted.empty() ? "\"" : " \"") + argument + "\"";
    }
    QX_FUZZ_CHECK(characters <= parameter.size());
    QX_FUZZ_CHECK(CToolsLoader::SplitParameter(quoted) == arguments);
    // Without quotes it is a split at blanks and tabs, nothing more.
    if (parameter.find('"') == std::string::npos)
        for (const std::string& argument : arguments)
            QX_FUZZ_CHECK(!argument.empty() && argument.find_first_of(" \t") == std::string::npos);
}

// A small shared object of this machine as a linker lays one out: the header,
// two program headers (one loadable segment over the whole file, the dynamic
// section), a few bytes of section data and a section table of three entries.
std::vector<uint8_t> SmallLibrary()
{
    const size_t phoff = sizeof(Ehdr), dataOffset = phoff + 2 * sizeof(Phdr), dataSize = 32;
    const size_t shoff = (dataOffset + dataSize + 7) / 8 * 8, size = shoff + 3 * sizeof(Shdr);
    std::vector<uint8_t> bytes(size, 0);
    Ehdr header = {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
#if defined(__x86_64__)
    header.e_machine = EM_X86_64;
#elif defined(__aarch64__)
    header.e_machine = EM_AARCH64;
#endif
    header.e_version = EV_CURRENT;
    header.e_phoff = phoff;
    header.e_shoff = shoff;
    header.e_ehsize = sizeof(Ehdr);
    header.e_phentsize = sizeof(Phdr);
    header.e_phnum = 2;
    header.e_shentsize = sizeof(Shdr);
    header.e_shnum = 3;
    std::memcpy(bytes.data(), &header, sizeof header);
    Phdr load = {};
    load.p_type = PT_LOAD;
    load.p_filesz = load.p_memsz = size;
    load.p_align = 0x1000;
    Phdr dynamic = {};
    dynamic.p_type = PT_DYNAMIC;
    dynamic.p_offset = dataOffset;
    dynamic.p_filesz = dynamic.p_memsz = dataSize;
    std::memcpy(bytes.data() + phoff, &load, sizeof load);
    std::memcpy(bytes.data() + phoff + sizeof(Phdr), &dynamic, sizeof dynamic);
    Shdr text = {};
    text.sh_type = SHT_PROGBITS;
    text.sh_offset = dataOffset;
    text.sh_size = dataSize;
    Shdr bss = {};
    bss.sh_type = SHT_NOBITS;
    bss.sh_offset = size;
    bss.sh_size = 4096;
    std::memcpy(bytes.data() + shoff + sizeof(Shdr), &text, sizeof text);
    std::memcpy(bytes.data() + shoff + 2 * sizeof(Shdr), &bss, sizeof bss);
    return bytes;
}
} // namespace

QX_FUZZ_TARGET(ToolLibrary)
{
    if (CToolsLoader::CheckLibraryImage(data, size).empty())
        CheckAcceptedLibrary(data, size);
    // The same bytes as a parameter string, up to the first zero (a string the tool gave).
    const char* text = reinterpret_cast<const char*>(data);
    CheckSplitParameter(std::string(text, strnlen(text, size)));
}

QX_FUZZ_SEEDS(ToolLibrary)
{
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> library = SmallLibrary();
    seeds.push_back(library);
    // The same cut short, as a half-copied file is.
    seeds.emplace_back(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(library.size() / 2));
    for (const std::string parameter : {"\"\"", "-x \"a b\" c", "a\"\"b \"unterminated"})
        seeds.emplace_back(parameter.begin(), parameter.end());
    return seeds;
}
