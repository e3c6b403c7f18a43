// Per-OS file: exportLookup over the PE export directory of a loaded module.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GetProcAddress_.h"
#include "logger.h"
#include "pe_exports.h"

namespace ns17 {
namespace {

// Forwarders that lead to forwarders end here: a loop, or damage.
constexpr int kMaxForwarders = 16;

// A bounds-checked view of a mapped PE image, addressed by offsets from its base (RVAs). load
// checks nothing itself, so each read needs a holds on its range first.
class Image {
public:
    Image(const void* base, std::uint64_t size)
        : m_base(static_cast<const BYTE*>(base)), m_size(size) {}

    bool holds(std::uint64_t rva, std::uint64_t length) const {
        // Comparing rva first keeps the subtraction from wrapping: with m_size 0x1000, rva 0xFF0
        // holds a length of 0x10 but not 0x11.
        return rva <= m_size && length <= m_size - rva;
    }
    // A text at rva that ends inside the image, or null.
    const char* textAt(std::uint64_t rva) const {
        if (!holds(rva, 1)) {
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(m_base + rva);
        return std::memchr(text, '\0', static_cast<std::size_t>(m_size - rva)) != nullptr ? text : nullptr;
    }
    template <class T>
    T load(std::uint64_t rva) const {
        T value;
        std::memcpy(&value, m_base + rva, sizeof(value));
        return value;
    }
    // Can only narrow the view, so a header that claims more than the caller's size does not widen
    // it.
    void limit(std::uint64_t size) { m_size = size < m_size ? size : m_size; }
    const BYTE* base() const { return m_base; }

    void* damaged(const char* what) const {
        PX_LOG(LOG_E, "damaged export table of %p: %s", static_cast<const void*>(m_base), what);
        return nullptr;
    }

private:
    const BYTE* m_base;
    std::uint64_t m_size;
};

// The DOS header comes first because its e_lfanew says where the NT headers are. The Magic test
// also turns down images of the other bitness, whose optional header has a different layout.
bool readHeaders(const Image& image, IMAGE_NT_HEADERS& nt) {
    if (!image.holds(0, sizeof(IMAGE_DOS_HEADER))) {
        return false;
    }
    const auto dos = image.load<IMAGE_DOS_HEADER>(0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !image.holds(static_cast<std::uint64_t>(dos.e_lfanew), sizeof(IMAGE_NT_HEADERS))) {
        return false;
    }
    nt = image.load<IMAGE_NT_HEADERS>(static_cast<std::uint64_t>(dos.e_lfanew));
    return nt.Signature == IMAGE_NT_SIGNATURE && nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR_MAGIC;
}

// Declared ahead because lookup and forwarding call each other; depth counts the forwarders
// followed so far.
void* exportLookupAt(HMODULE module, const char* nameOrOrdinal, int depth);

// "module.function" or "module.#ordinal", looked up in that module. The text
// is split at its last dot: module names may hold dots ("krnl386.exe16"),
// function names do not.
void* followForwarder(const Image& image, const char* forwarder, int depth) {
    if (depth >= kMaxForwarders) {
        PX_LOG(LOG_E, "forwarder loop at %p: %s", static_cast<const void*>(image.base()), forwarder);
        return nullptr;
    }
    char copy[MAX_PATH];
    const std::size_t length = std::strlen(forwarder);
    const char* dot = std::strrchr(forwarder, '.');
    // A length equal to the buffer size is refused too, because the terminator needs a byte.
    if (dot == nullptr || length >= sizeof(copy)) {
        return image.damaged("bad forwarder");
    }
    std::memcpy(copy, forwarder, length + 1);
    // Cuts the copy into two strings: "NTDLL.RtlAllocateHeap" becomes "NTDLL" and
    // "RtlAllocateHeap".
    copy[dot - forwarder] = '\0';
    const char* function = copy + (dot - forwarder) + 1;
    // A module that is already loaded is used as it is. One loaded here is not released, so the
    // address found in it stays mapped.
    HMODULE target = GetModuleHandleA(copy);
    if (target == nullptr) {
        target = LoadLibraryA(copy);
    }
    if (target == nullptr) {
        return nullptr;
    }
    if (function[0] == '#') {
        // "#12" asks for ordinal 12. A number above 0xFFFF cannot be passed on, because isOrdinal
        // would take it for a name pointer.
        const unsigned long ordinal = std::strtoul(function + 1, nullptr, 10);
        return ordinal <= 0xFFFF ? exportLookupAt(target, ordinalName(static_cast<std::uint16_t>(ordinal)), depth + 1)
                                 : nullptr;
    }
    return exportLookupAt(target, function, depth + 1);
}

void* exportLookupAt(HMODULE module, const char* nameOrOrdinal, int depth) {
    if (module == nullptr) {
        return nullptr;
    }
    // Only the start of an image is trusted to be readable before its
    // headers say how large it is.
    MEMORY_BASIC_INFORMATION region{};
    // AllocationBase equals the handle only at the start of a mapping, and MEM_IMAGE rules out
    // heap memory and files mapped as plain data.
    if (VirtualQuery(module, &region, sizeof(region)) == 0 || region.AllocationBase != module ||
        region.Type != MEM_IMAGE || region.State != MEM_COMMIT) {
        PX_LOG(LOG_E, "not a module: %p", static_cast<const void*>(module));
        return nullptr;
    }
    IMAGE_NT_HEADERS nt;
    // The headers have to fit into the first region; from here on SizeOfImage is the bound.
    if (!readHeaders(Image(module, region.RegionSize), nt)) {
        PX_LOG(LOG_E, "not a module: %p", static_cast<const void*>(module));
        return nullptr;
    }
    return peExportLookup(module, nt.OptionalHeader.SizeOfImage, nameOrOrdinal, depth);
}

}  // namespace

// Reads the headers again for itself, since it relies only on base and the number of readable
// bytes.
void* peExportLookup(const void* base, std::size_t readable, const char* nameOrOrdinal, int depth) {
    Image image(base, readable);
    IMAGE_NT_HEADERS nt;
    if (!readHeaders(image, nt)) {
        return image.damaged("no headers");
    }
    image.limit(nt.OptionalHeader.SizeOfImage);
    // The optional header may list fewer directories than the array has room for. A module without
    // exports is not damaged, so this returns null without a log line.
    if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY directory =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0) {
        return nullptr;
    }
    if (!image.holds(directory.VirtualAddress, sizeof(IMAGE_EXPORT_DIRECTORY))) {
        return image.damaged("export directory outside the image");
    }
    const auto exports = image.load<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
    // The counts are widened to 64 bits before multiplying, so a huge count cannot wrap to a small
    // size and pass. Once these checks hold, the table entries below are read without further
    // ones.
    if (!image.holds(exports.AddressOfFunctions, std::uint64_t{exports.NumberOfFunctions} * 4) ||
        !image.holds(exports.AddressOfNames, std::uint64_t{exports.NumberOfNames} * 4) ||
        !image.holds(exports.AddressOfNameOrdinals, std::uint64_t{exports.NumberOfNames} * 2)) {
        return image.damaged("export table outside the image");
    }

    std::uint64_t index = 0;
    bool found = false;
    if (isOrdinal(nameOrOrdinal)) {
        const std::uint64_t ordinal = reinterpret_cast<std::uintptr_t>(nameOrOrdinal);
        // Ordinals count from Base: with Base 5 and 10 functions, ordinals 5 to 14 give indexes 0
        // to 9.
        if (ordinal < exports.Base || ordinal - exports.Base >= exports.NumberOfFunctions) {
            return nullptr;
        }
        index = ordinal - exports.Base;
        found = true;
    } else {
        // Every name is compared: of equal names the last one wins.
        for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
            const char* name = image.textAt(image.load<DWORD>(exports.AddressOfNames + 4ull * i));
            if (name == nullptr) {
                return image.damaged("name outside the image");
            }
            if (std::strcmp(name, nameOrOrdinal) == 0) {
                // The ordinal table runs parallel to the names, and its entries are already
                // indexes into the function table, so Base is not subtracted.
                index = image.load<WORD>(exports.AddressOfNameOrdinals + 2ull * i);
                found = true;
            }
        }
        if (found && index >= exports.NumberOfFunctions) {
            return image.damaged("name ordinal outside the table");
        }
    }
    if (!found) {
        return nullptr;
    }
    const DWORD rva = image.load<DWORD>(exports.AddressOfFunctions + 4 * index);
    // A zero entry is a gap in the ordinals, not damage.
    if (rva == 0) {
        return nullptr;
    }
    // An address inside the export directory's own range points to forwarder text, not to the
    // function. With the directory at 0x2000 and size 0x500, 0x2100 is a forwarder and 0x2500 is
    // not.
    if (rva >= directory.VirtualAddress && rva - directory.VirtualAddress < directory.Size) {
        const char* forwarder = image.textAt(rva);
        return forwarder != nullptr ? followForwarder(image, forwarder, depth)
                                    : image.damaged("forwarder outside the image");
    }
    if (!image.holds(rva, 1)) {
        return image.damaged("function outside the image");
    }
    return const_cast<BYTE*>(image.base()) + rva;
}

// Starts with no forwarder followed yet, so that each lookup has the full kMaxForwarders steps.
void* exportLookup(HMODULE module, const char* nameOrOrdinal) {
    return exportLookupAt(module, nameOrOrdinal, 0);
}

}  // namespace ns17
