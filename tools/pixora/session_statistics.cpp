#include "session_statistics.h"

#include "sender/session_file.h"

namespace tool {

SessionStatistics statisticsOf(const sender::Session& session) {
    SessionStatistics s;
    for (const sender::SessionRecord& record : session.records) {
        switch (record.kind) {
        case sender::RecordKind::Update: ++s.updates; break;
        case sender::RecordKind::CopyRect: ++s.copies; break;
        case sender::RecordKind::Control: ++s.controls; break;
        case sender::RecordKind::SetOption: ++s.setOptions; break;
        case sender::RecordKind::StreamState:
        case sender::RecordKind::CacheState:
        case sender::RecordKind::CursorState:
        case sender::RecordKind::Canvas: ++s.states; break;
        case sender::RecordKind::TileCache: {
            const MessageHeader header = sender::messageHeaderOf(record.message);
            if (header.param == CACHE_HIT) s.tileHits += header.count;
            if (header.param == CACHE_ADD) s.tileAdds += header.count;
            break;
        }
        }
    }
    s.payloadBytes = session.payload.size();
    s.fileBytes = sender::encodedSize(session);
    return s;
}

}  // namespace tool
