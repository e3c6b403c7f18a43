// The viewer's statistics record, registered with debug command 4 while alive.
// Header-only for the same reason as the canvas callback recorder.
#pragma once

#include "pixora/PixoraMobile.h"

namespace pxtest {

class StatisticsRecord {
public:
    StatisticsRecord() { registerRecord(&m_record); }
    ~StatisticsRecord() { registerRecord(nullptr); }
    StatisticsRecord(const StatisticsRecord&) = delete;
    StatisticsRecord& operator=(const StatisticsRecord&) = delete;

    const DecodeStatistics& value() const { return m_record; }

private:
    static void registerRecord(DecodeStatistics* record) {
        DebugRequest request{};
        request.command = DEBUG_SET_STATISTICS;
        request.statistics.pointer = record;
        Pixora_SetDebug(&request);
    }

    DecodeStatistics m_record{-1, -1};
};

}  // namespace pxtest
