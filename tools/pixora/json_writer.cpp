#include "json_writer.h"

namespace tool {

void JsonWriter::separate() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) std::fputc(',', m_out);
        m_first.back() = false;
    }
}

JsonWriter& JsonWriter::key(const std::string& name) {
    separate();
    writeString(name);
    std::fputc(':', m_out);
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::open(char bracket) {
    separate();
    std::fputc(bracket, m_out);
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    std::fputc(bracket, m_out);
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginObject() { return open('{'); }
JsonWriter& JsonWriter::endObject() { return close('}'); }
JsonWriter& JsonWriter::beginArray() { return open('['); }
JsonWriter& JsonWriter::endArray() { return close(']'); }

JsonWriter& JsonWriter::value(const std::string& text) {
    separate();
    writeString(text);
    return *this;
}

void JsonWriter::writeString(const std::string& text) {
    std::fputc('"', m_out);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            std::fputc('\\', m_out);
            std::fputc(c, m_out);
        } else if (byte < 0x20) {
            std::fprintf(m_out, "\\u%04x", byte);
        } else {
            std::fputc(c, m_out);
        }
    }
    std::fputc('"', m_out);
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
    separate();
    std::fprintf(m_out, "%llu", static_cast<unsigned long long>(number));
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    std::fprintf(m_out, "%lld", static_cast<long long>(number));
    return *this;
}

JsonWriter& JsonWriter::value(bool truth) {
    separate();
    std::fputs(truth ? "true" : "false", m_out);
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    std::fputs("null", m_out);
    return *this;
}

void JsonWriter::finish() { std::fputc('\n', m_out); }

}  // namespace tool
