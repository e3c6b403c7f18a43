// The region calls over the banded Region.
#include <cstring>

#include "gdi_objects.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

std::uint64_t s_combinations = 0;  // under the layer lock

}  // namespace

extern "C" {

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    LayerLock lock(layerMutex());
    RegionObject* r = allocate<RegionObject>();
    if (r == nullptr) return nullptr;
    if (!grown([&] { r->region.setRect(RECT{left, top, right, bottom}); })) {
        release(r);
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return r;
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (rect == nullptr) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN ExtCreateRegion(const XFORM* transform, DWORD bytes, const RGNDATA* data) {
    return orOutOfMemory<HRGN>(nullptr, [&]() -> HRGN {
        LayerLock lock(layerMutex());
        if (data == nullptr || bytes < sizeof(RGNDATAHEADER) || data->rdh.dwSize != sizeof(RGNDATAHEADER) ||
            data->rdh.iType != RDH_RECTANGLES ||
            std::uint64_t(data->rdh.nCount) * sizeof(RECT) > bytes - sizeof(RGNDATAHEADER)) {
            fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Only the identity: this layer draws no transformed regions.
        QuarterTurn turn;
        if (transform != nullptr && (!quarterTurnOf(*transform, turn) || !turn.identity())) {
            fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        RegionObject* r = allocate<RegionObject>();
        if (r == nullptr) return nullptr;
        if (!r->region.setRects(reinterpret_cast<const RECT*>(data->Buffer), data->rdh.nCount)) {
            release(r);
            fail(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return r;
    });
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        LayerLock lock(layerMutex());
        RegionObject* r = checkedLookup<RegionObject>(hrgn);
        if (r == nullptr) return FALSE;
        r->region.setRect(RECT{left, top, right, bottom});
        return TRUE;
    });
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
    return orOutOfMemory<int>(ERROR, [&]() -> int {
        LayerLock lock(layerMutex());
        RegionObject* d = checkedLookup<RegionObject>(destination);
        RegionObject* a = checkedLookup<RegionObject>(source1);
        if (d == nullptr || a == nullptr) return ERROR;
        if (mode == RGN_COPY) {
            if (d != a) d->region = a->region;
            return d->region.kind();
        }
        RegionObject* b = checkedLookup<RegionObject>(source2);
        if (b == nullptr) return ERROR;
        Region::Op op;
        switch (mode) {
        case RGN_AND: op = Region::Op::And; break;
        case RGN_OR: op = Region::Op::Or; break;
        case RGN_XOR: op = Region::Op::Xor; break;
        case RGN_DIFF: op = Region::Op::Diff; break;
        default: fail(ERROR_INVALID_PARAMETER); return ERROR;
        }
        ++s_combinations;
        Region::combine(d->region, a->region, b->region, op);
        return d->region.kind();
    });
}

int OffsetRgn(HRGN hrgn, int dx, int dy) {
    LayerLock lock(layerMutex());
    RegionObject* r = checkedLookup<RegionObject>(hrgn);
    if (r == nullptr) return ERROR;
    if (!r->region.offset(dx, dy)) {
        fail(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    return r->region.kind();
}

int GetRgnBox(HRGN hrgn, LPRECT box) {
    LayerLock lock(layerMutex());
    RegionObject* r = checkedLookup<RegionObject>(hrgn);
    if (r == nullptr || box == nullptr) return ERROR;
    *box = r->region.box();
    return r->region.kind();
}

BOOL PtInRegion(HRGN hrgn, int x, int y) {
    LayerLock lock(layerMutex());
    RegionObject* r = checkedLookup<RegionObject>(hrgn);
    return r != nullptr && r->region.contains(x, y);
}

BOOL EqualRgn(HRGN region1, HRGN region2) {
    LayerLock lock(layerMutex());
    RegionObject* a = checkedLookup<RegionObject>(region1);
    RegionObject* b = checkedLookup<RegionObject>(region2);
    return a != nullptr && b != nullptr && a->region == b->region;
}

DWORD GetRegionData(HRGN hrgn, DWORD size, RGNDATA* data) {
    LayerLock lock(layerMutex());
    RegionObject* r = checkedLookup<RegionObject>(hrgn);
    if (r == nullptr) return 0;
    const std::vector<RECT>& rects = r->region.rects();
    std::uint64_t need = sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT);
    if (data == nullptr) return DWORD(need);
    if (size < need) return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(rects.size());
    data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    data->rdh.rcBound = r->region.box();
    if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return size;
}

}  // extern "C"

std::vector<RECT> pxhost::regionRects(HRGN hrgn) {
    LayerLock lock(layerMutex());
    const RegionObject* r = lookup<RegionObject>(hrgn);
    return r != nullptr ? r->region.rects() : std::vector<RECT>{};
}

std::uint64_t pxhost::regionCombinations() {
    LayerLock lock(layerMutex());
    return s_combinations;
}
