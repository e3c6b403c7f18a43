// Per-OS file: exportLookup over the ELF dynamic symbol table of a loaded module.
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <cstdint>
#include <cstring>

#include "GetProcAddress_.h"
#include "elf_exports.h"
#include "logger.h"

namespace ns17 {
namespace {

using Address = ElfW(Addr);

// A GNU hash chain longer than this is taken as damage, not as a symbol table.
constexpr std::uint64_t kMaxSymbols = std::uint64_t{1} << 24;
// Bit 15 of a version-table entry marks a version that is not the default one of its name.
constexpr ElfW(Half) kHiddenVersion = 0x8000;

// A bounds-checked view of a loaded module, consulted before memory is read through load. It keeps
// a reference to the ElfImage, which therefore has to outlive it.
class Image {
public:
    Image(const ElfImage& image, const void* module) : m_image(image), m_module(module) {}

    // The segment that holds [address, address + size), or null.
    const ElfW(Phdr)* segmentOf(std::uint64_t address, std::uint64_t size) const {
        for (std::size_t i = 0; i < m_image.headerCount; ++i) {
            const ElfW(Phdr)& header = m_image.headers[i];
            if (header.p_type != PT_LOAD) {
                continue;
            }
            std::uint64_t start = std::uint64_t{m_image.bias} + header.p_vaddr;
            // Subtracting only after the comparison keeps a huge size from wrapping round. With
            // start 0x1000 and p_memsz 0x200, address 0x1100 passes with size 0x100 and fails with
            // 0x101.
            if (address >= start && address - start <= header.p_memsz &&
                size <= header.p_memsz - (address - start)) {
                return &header;
            }
        }
        return nullptr;
    }

    // The whole range has to lie in one segment; a range that straddles two counts as unreadable
    // even when they adjoin.
    bool readable(std::uint64_t address, std::uint64_t size) const {
        const ElfW(Phdr)* segment = segmentOf(address, size);
        return segment != nullptr && (segment->p_flags & PF_R) != 0;
    }

    // A dynamic-table address: the loader may have relocated it in place.
    bool locate(Address value, Address& address) const {
        // A value that already lies in a segment is taken as relocated, otherwise the bias is
        // added: with bias 0x10000, a value of 0x3c8 that lies in no segment becomes 0x103c8. Only
        // one byte is checked here, because the table sizes are not known yet.
        if (m_image.bias != 0 && segmentOf(value, 1) != nullptr) {
            address = value;
            return true;
        }
        address = m_image.bias + value;
        return segmentOf(address, 1) != nullptr;
    }

    std::uint64_t bias() const { return m_image.bias; }
    const ElfImage& image() const { return m_image; }

    // Returns null so that a caller can log and fail in a single return statement.
    void* damaged(const char* what) const {
        PX_LOG(LOG_E, "damaged export table of %p: %s", m_module, what);
        return nullptr;
    }

private:
    const ElfImage& m_image;
    const void* m_module;
};

// Copies instead of dereferencing, so the address needs no alignment. The caller has to check the
// range first.
template <class T>
T load(Address address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof(value));
    return value;
}

// The tables as absolute addresses, where 0 means that the dynamic section names none. symbolSize
// starts at the expected size, so a section without DT_SYMENT passes the size check.
struct DynamicTables {
    Address symbols = 0;
    Address strings = 0;
    std::uint64_t stringsSize = 0;
    Address versions = 0;
    Address hash = 0;
    Address gnuHash = 0;
    std::uint64_t symbolSize = sizeof(ElfW(Sym));
    std::uint64_t symbolCount = 0;
};

// Reads the dynamic section; null on success, else what is wrong.
const char* readDynamic(const Image& image, DynamicTables& tables) {
    const ElfW(Phdr)* dynamic = nullptr;
    for (std::size_t i = 0; i < image.image().headerCount; ++i) {
        if (image.image().headers[i].p_type == PT_DYNAMIC) {
            dynamic = &image.image().headers[i];
        }
    }
    if (dynamic == nullptr) {
        return "no dynamic section";
    }
    Address entry = static_cast<Address>(image.bias() + dynamic->p_vaddr);
    // Ends at DT_NULL or when the segment's size is used up, so a missing terminator cannot carry
    // the loop past the section.
    for (std::uint64_t left = dynamic->p_memsz / sizeof(ElfW(Dyn)); left > 0;
         --left, entry += sizeof(ElfW(Dyn))) {
        if (!image.readable(entry, sizeof(ElfW(Dyn)))) {
            return "dynamic section outside the image";
        }
        const auto item = load<ElfW(Dyn)>(entry);
        if (item.d_tag == DT_NULL) {
            break;
        }
        // Stays null for tags that hold a plain number, which must not be relocated.
        Address* pointer = nullptr;
        switch (item.d_tag) {
        case DT_SYMTAB: pointer = &tables.symbols; break;
        case DT_STRTAB: pointer = &tables.strings; break;
        case DT_VERSYM: pointer = &tables.versions; break;
        case DT_HASH: pointer = &tables.hash; break;
        case DT_GNU_HASH: pointer = &tables.gnuHash; break;
        case DT_STRSZ: tables.stringsSize = item.d_un.d_val; break;
        case DT_SYMENT: tables.symbolSize = item.d_un.d_val; break;
        default: break;
        }
        if (pointer != nullptr && !image.locate(item.d_un.d_ptr, *pointer)) {
            return "table outside the image";
        }
    }
    // Versions are optional. Either hash table will do, because the hash is used only to count
    // symbols and not to find names.
    if (tables.symbols == 0 || tables.strings == 0 || (tables.hash == 0 && tables.gnuHash == 0)) {
        return "no symbol table";
    }
    if (tables.symbolSize != sizeof(ElfW(Sym))) {
        return "unknown symbol size";
    }
    return nullptr;
}

// The symbol count: a hash table's chain count, or the end of the GNU hash's
// last chain.
const char* countSymbols(const Image& image, DynamicTables& tables) {
    // The dynamic section does not state the symbol count. The second word of a DT_HASH table is
    // its chain count, which equals the number of symbols, so this table is preferred to walking
    // the GNU one.
    if (tables.hash != 0) {
        if (!image.readable(tables.hash, 8)) {
            return "hash table outside the image";
        }
        tables.symbolCount = load<std::uint32_t>(tables.hash + 4);
        return nullptr;
    }
    // The GNU header is four 32-bit words; the first three are the bucket count, the index of the
    // first hashed symbol and the number of Bloom filter words.
    if (!image.readable(tables.gnuHash, 16)) {
        return "hash table outside the image";
    }
    const std::uint64_t bucketCount = load<std::uint32_t>(tables.gnuHash);
    const std::uint64_t firstHashed = load<std::uint32_t>(tables.gnuHash + 4);
    const std::uint64_t bloomWords = load<std::uint32_t>(tables.gnuHash + 8);
    // Bloom words are pointer-sized: two of them in a 64-bit build put the buckets 16 + 16 = 32
    // bytes into the table.
    const std::uint64_t buckets = tables.gnuHash + 16 + bloomWords * sizeof(Address);
    if (!image.readable(buckets, bucketCount * 4)) {
        return "hash buckets outside the image";
    }
    std::uint64_t last = 0;
    // A bucket holds the index of the first symbol in its chain, or 0 when empty. The highest one
    // therefore starts the last chain.
    for (std::uint64_t i = 0; i < bucketCount; ++i) {
        std::uint64_t first = load<std::uint32_t>(static_cast<Address>(buckets + 4 * i));
        last = first > last ? first : last;
    }
    // All buckets are empty, so only the symbols in front of the hashed part count.
    if (last < firstHashed) {
        tables.symbolCount = firstHashed;
        return nullptr;
    }
    const std::uint64_t chains = buckets + 4 * bucketCount;
    // Chain words are numbered from firstHashed, and a set low bit ends a chain. With firstHashed
    // 5 and last 9, the walk starts at word 4; if word 6 is the first with its low bit set, index
    // is 11 and the count 12.
    for (std::uint64_t index = last; index < kMaxSymbols; ++index) {
        Address link = static_cast<Address>(chains + 4 * (index - firstHashed));
        if (!image.readable(link, 4)) {
            return "hash chain outside the image";
        }
        if ((load<std::uint32_t>(link) & 1) != 0) {
            tables.symbolCount = index + 1;
            return nullptr;
        }
    }
    return "hash chain without end";
}

bool isExport(const ElfW(Sym)& symbol) {
    // The ELF64 macros split these bytes in the same way for 32-bit symbols.
    const unsigned type = ELF64_ST_TYPE(symbol.st_info);
    const unsigned binding = ELF64_ST_BIND(symbol.st_info);
    // Undefined symbols are imports, and absolute ones hold values to which addressOf must not add
    // the bias.
    return symbol.st_shndx != SHN_UNDEF && symbol.st_shndx != SHN_ABS &&
           (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
           (type == STT_FUNC || type == STT_OBJECT || type == STT_NOTYPE ||
            type == STT_GNU_IFUNC) &&
           ELF64_ST_VISIBILITY(symbol.st_other) <= STV_PROTECTED;
}

// The symbol's address; an indirect function is resolved by calling its resolver.
void* addressOf(const Image& image, const ElfW(Sym)& symbol) {
    const std::uint64_t address = image.bias() + symbol.st_value;
    const ElfW(Phdr)* segment = image.segmentOf(address, 1);
    if (segment == nullptr) {
        return image.damaged("symbol outside the image");
    }
    if (ELF64_ST_TYPE(symbol.st_info) != STT_GNU_IFUNC) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    }
    // The resolver is about to be called, so its address has to lie in an executable segment.
    if ((segment->p_flags & PF_X) == 0) {
        return image.damaged("resolver outside the code");
    }
    using Resolver = void* (*)(unsigned long hardwareCapabilities);
    auto resolver = reinterpret_cast<Resolver>(static_cast<std::uintptr_t>(address));
    // The resolver returns the address of the implementation it picks, and that address is the
    // export.
    return resolver(getauxval(AT_HWCAP));
}

}  // namespace

// The steps build on each other: readDynamic finds the tables, countSymbols needs the hash table
// among them, and only the count allows the full ranges to be checked. After that check symbols
// are loaded without a further one.
void* elfExportLookup(const ElfImage& elf, const void* module, const char* nameOrOrdinal) {
    const Image image(elf, module);
    DynamicTables tables;
    if (const char* damage = readDynamic(image, tables)) {
        return image.damaged(damage);
    }
    if (const char* damage = countSymbols(image, tables)) {
        return image.damaged(damage);
    }
    if (!image.readable(tables.symbols, tables.symbolCount * sizeof(ElfW(Sym))) ||
        !image.readable(tables.strings, tables.stringsSize) ||
        (tables.versions != 0 && !image.readable(tables.versions, tables.symbolCount * 2))) {
        return image.damaged("table outside the image");
    }
    auto symbolAt = [&](std::uint64_t index) {
        return load<ElfW(Sym)>(static_cast<Address>(tables.symbols + index * sizeof(ElfW(Sym))));
    };

    if (isOrdinal(nameOrOrdinal)) {
        // The ordinal is taken as an index into the dynamic symbol table. Index 0 is the reserved
        // undefined symbol, which isExport turns down.
        const std::uint64_t index = reinterpret_cast<std::uintptr_t>(nameOrOrdinal);
        if (index >= tables.symbolCount) {
            return nullptr;
        }
        const ElfW(Sym) symbol = symbolAt(index);
        return isExport(symbol) ? addressOf(image, symbol) : nullptr;
    }

    const std::size_t nameLength = std::strlen(nameOrOrdinal);
    bool found = false;
    ElfW(Sym) match{};
    // Starts behind the reserved symbol 0 and does not stop at a match, so that a later equal name
    // replaces an earlier one.
    for (std::uint64_t index = 1; index < tables.symbolCount; ++index) {
        const ElfW(Sym) symbol = symbolAt(index);
        if (!isExport(symbol)) {
            continue;
        }
        if (symbol.st_name >= tables.stringsSize) {
            return image.damaged("name outside the string table");
        }
        const char* name = reinterpret_cast<const char*>(tables.strings + symbol.st_name);
        const std::uint64_t room = tables.stringsSize - symbol.st_name;
        // The terminator has to lie inside the string table, which is checked even for names that
        // turn out not to match.
        if (std::memchr(name, '\0', room) == nullptr) {
            return image.damaged("name outside the string table");
        }
        // Only the default version of a versioned name is its export.
        const bool hidden =
            tables.versions != 0 &&
            (load<ElfW(Half)>(static_cast<Address>(tables.versions + 2 * index)) & kHiddenVersion) != 0;
        // Comparing nameLength + 1 bytes includes the terminator, so "foo" does not match
        // "foobar". The test against room keeps the comparison inside the string table.
        if (!hidden && nameLength < room && std::memcmp(name, nameOrOrdinal, nameLength + 1) == 0) {
            found = true;
            match = symbol;
        }
    }
    return found ? addressOf(image, match) : nullptr;
}

namespace {

struct ModuleSearch {
    Address bias;
    ElfImage image;
    bool found;
};

// Callback for dl_iterate_phdr: returning 0 moves on to the next module, any other value ends the
// walk. The load bias identifies the module.
int findModule(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    if (info->dlpi_addr != search->bias) {
        return 0;
    }
    search->image = ElfImage{info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum};
    search->found = true;
    return 1;
}

}  // namespace

bool elfImageOf(HMODULE module, ElfImage& image) {
    // A module handle is where the loader mapped the module's first segment.
    Dl_info info{};
    link_map* map = nullptr;
    // dladdr1 accepts any address inside a module; the comparison with dli_fbase turns down those
    // that are not its start.
    if (module == nullptr ||
        dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        info.dli_fbase != module || map == nullptr) {
        return false;
    }
    // The link map supplies the bias, and the walk then finds the program headers that belong to
    // it.
    ModuleSearch search{map->l_addr, {}, false};
    dl_iterate_phdr(&findModule, &search);
    image = search.image;
    return search.found;
}

void* exportLookup(HMODULE module, const char* nameOrOrdinal) {
    // A null handle fails without a log line, unlike a handle that is not a module.
    if (module == nullptr) {
        return nullptr;
    }
    ElfImage image{};
    if (!elfImageOf(module, image)) {
        PX_LOG(LOG_E, "not a module: %p", static_cast<const void*>(module));
        return nullptr;
    }
    return elfExportLookup(image, module, nameOrOrdinal);
}

}  // namespace ns17
