/*
 * Keeps cursor handles in two parallel arrays, one for the handles and one marking those built
 * from shape records. Reset sets the capacity that bounds the other methods' slot loops. SetState
 * checks a record's header, resets the table, then walks the shape records and puts each usable
 * one into its slot through store. Add goes through store too, so replacing a handle follows the
 * same destruction rule everywhere.
 */
#include "pixora/cursor_cache.h"

#include <new>

#include "pixora/cursor_shape.h"
#include "utils/exception_guard.h"
#include "utils/little_endian.h"

namespace cursor {

namespace {

constexpr std::int32_t kStateHeaderBytes = sizeof(CursorStateRecord);
constexpr std::size_t kShapeHeaderBytes = sizeof(CursorShapeRecord);
// What one cursor would take in a full record: its shape header and data.
constexpr std::int32_t kBytesPerCursor = 4240;
constexpr std::uint32_t kNotEnoughMemory = 8;

CursorStateRecord readStateHeader(const std::uint8_t* p) {
    const auto field = [p](int at) { return ns17::load32<std::int32_t>(p + at); };
    return CursorStateRecord{field(0), field(4), field(8), field(12)};
}

}  // namespace

Cache::Cache(std::int32_t owns, std::int32_t capacity) : m_owns(owns) { Reset(capacity); }

// Resetting to 0 returns before the allocation, so destruction never raises.
Cache::~Cache() { Reset(0); }

void Cache::Reset(std::int32_t n) {
    if (m_slots) {
        // Needs the old capacity, owns flag and built marks, so all three change only after this
        // loop.
        for (std::int32_t i = 0; i < m_capacity; ++i)
            if (m_slots[i] != nullptr && destroys(i)) DestroyCursor(m_slots[i]);
        m_slots.reset();
        m_built.reset();
        m_capacity = 0;
    }
    if (n == 0) return;
    if (n > 0) {
        m_slots.reset(new (std::nothrow) HCURSOR[std::size_t(n)]());
        m_built.reset(new (std::nothrow) bool[std::size_t(n)]());
    }
    // Both arrays exist or neither does. A negative n allocates nothing and ends here too, with
    // the capacity still 0.
    if (!m_slots || !m_built) {
        m_slots.reset();
        m_built.reset();
        ns17::raiseException(kNotEnoughMemory);
    }
    m_capacity = n;
    m_next = 0;
}

std::int32_t Cache::GetState(void* buffer, std::int32_t size) const {
    std::int32_t cursors = 0;
    for (std::int32_t i = 0; i < m_capacity; ++i)
        if (m_slots[i] != nullptr) ++cursors;
    // Three cursors give 16 + 3 × 4240 = 12736.
    const std::int32_t need = kStateHeaderBytes + kBytesPerCursor * cursors;
    if (buffer == nullptr || size < need) return need;
    auto* p = static_cast<std::uint8_t*>(buffer);
    ns17::store32(p, m_capacity);
    ns17::store32(p + 4, m_owns);
    ns17::store32(p + 8, m_next);
    // A record count of 0 lets SetState accept these 16 bytes alone, restoring an empty table.
    ns17::store32(p + 12, 0);
    return kStateHeaderBytes;
}

bool Cache::SetState(const void* record, std::int32_t length, HINSTANCE instance) {
    const auto* p = static_cast<const std::uint8_t*>(record);
    if (p == nullptr || length < kStateHeaderBytes) return false;
    const CursorStateRecord state = readStateHeader(p);
    if (state.capacity < 0 || state.capacity > kMaxCapacity) return false;

    // Runs before the new owns flag is taken over, so the old cursors go by the old flag.
    Reset(state.capacity);
    m_owns = state.owns;
    m_next = state.next;

    const std::size_t end = std::size_t(length);
    std::size_t at = kStateHeaderBytes;
    bool sound = true;
    for (std::int32_t i = 0; i < state.recordCount; ++i) {
        // at never exceeds end, so the unsigned subtraction cannot wrap. With length 40 and at 16,
        // 24 bytes remain: the 12-byte header fits, and shape.length may be at most 12.
        if (kShapeHeaderBytes > end - at) return false;
        const CursorShapeRecord shape = readShapeHeader(p + at);
        if (shape.length > end - at - kShapeHeaderBytes) return false;
        if (shape.slot < m_capacity && shapeFitsRecord(shape))
            store(shape.slot, CreateCursorFromRecord(shape, p + at + kShapeHeaderBytes, instance), true);
        else
            sound = false;
        // Refused shapes are stepped over as well, keeping the walk aligned on the next header.
        at += kShapeHeaderBytes + shape.length;
    }
    return sound && at == end;
}

std::int32_t Cache::Add(HCURSOR cursor) {
    if (m_capacity == 0) return -1;
    for (std::int32_t i = 0; i < m_capacity; ++i) {
        if (m_slots[i] == nullptr) {
            store(i, cursor, false);
            return i;
        }
    }
    // A restored next slot is only trusted within the slots.
    const std::int32_t slot = m_next >= 0 && m_next < m_capacity ? m_next : 0;
    store(slot, cursor, false);
    // With 20 slots, replacing slot 19 makes slot 0 next.
    m_next = (slot + 1) % m_capacity;
    return slot;
}

std::int32_t Cache::Find(HCURSOR cursor) const {
    // Empty slots hold null, so a null cursor would otherwise match the first of them.
    if (cursor == nullptr) return kNoSlot;
    for (std::int32_t i = 0; i < m_capacity; ++i)
        if (m_slots[i] == cursor) return i;
    return -1;
}

HCURSOR Cache::Get(std::int32_t slot) const {
    if (slot == kNoSlot || slot < 0 || slot >= m_capacity) return nullptr;
    return m_slots[slot];
}

// A cursor the cache built from a shape record has no other owner: nothing
// outside the cache ever sees it, so it is destroyed with its slot whatever
// the owns flag says. The flag decides for cursors given to Add.
bool Cache::destroys(std::int32_t slot) const { return m_owns != 0 || m_built[slot]; }

void Cache::store(std::int32_t slot, HCURSOR cursor, bool built) {
    // Storing the handle a slot already holds must not destroy it.
    if (m_slots[slot] != nullptr && m_slots[slot] != cursor && destroys(slot)) DestroyCursor(m_slots[slot]);
    m_slots[slot] = cursor;
    m_built[slot] = built;
}

}  // namespace cursor
