// The cursor table of one screen decoder: system cursors built from the remote
// host's shapes, addressed by slot number. Filled only by restoring a state record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "win32.h"

namespace cursor {

// The state record's header; the cursor shape records follow it back to back.
struct CursorStateRecord {
    std::int32_t capacity;
    std::int32_t owns;
    std::int32_t next;
    std::int32_t recordCount;
};
static_assert(sizeof(CursorStateRecord) == 16);
static_assert(offsetof(CursorStateRecord, owns) == 4);
static_assert(offsetof(CursorStateRecord, next) == 8);
static_assert(offsetof(CursorStateRecord, recordCount) == 12);

class Cache {
public:
    // Slot number that stands for no cursor.
    static constexpr std::int32_t kNoSlot = 255;
    // The most slots a restored record may ask for: shapes name slots 0 to
    // 255, the library itself uses 20, and every sync walks them all.
    static constexpr std::int32_t kMaxCapacity = 4096;

    Cache(std::int32_t owns, std::int32_t capacity);
    virtual ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Discards every cursor (destroying those it built from shape records, and
    // the others when the cache owns them) and provides n empty slots. Raises
    // code 8 when the slots cannot be allocated, as for a negative n.
    void Reset(std::int32_t n);

    // The size a full record would take; writes only the 16-byte header, with
    // no cursor records, and returns 16 when buffer and size allow.
    std::int32_t GetState(void* buffer, std::int32_t size) const;

    // Restores capacity, owns flag and next slot, then builds the cursor of each
    // shape record into its slot. Never reads past length bytes nor writes past
    // the slots: a record that runs past length ends the walk; one whose slot is
    // not below the capacity or whose shape does not fit it is skipped. True when
    // no record was refused and the records end exactly at length. A missing
    // record, or one shorter than its header or with a capacity outside 0 to
    // kMaxCapacity, changes nothing and gives false. The cursors it builds are
    // the cache's own, whatever owns flag the record gives.
    bool SetState(const void* record, std::int32_t length, HINSTANCE instance);

    // Puts cursor into the first empty slot or, when all are taken, into the slot
    // to be replaced next. Returns the slot, or -1 without slots.
    std::int32_t Add(HCURSOR cursor);
    // The slot holding cursor; kNoSlot for a null cursor, -1 when absent.
    std::int32_t Find(HCURSOR cursor) const;
    // The cursor of a slot; null for kNoSlot and for numbers outside the slots.
    HCURSOR Get(std::int32_t slot) const;

    std::int32_t capacity() const { return m_capacity; }

private:
    bool destroys(std::int32_t slot) const;
    void store(std::int32_t slot, HCURSOR cursor, bool built);

    std::unique_ptr<HCURSOR[]> m_slots;
    std::unique_ptr<bool[]> m_built;  // per slot: its cursor was built from a shape record
    std::int32_t m_capacity = 0;
    std::int32_t m_owns;
    std::int32_t m_next = 0;
};

}  // namespace cursor
