// JSON text written as it goes: objects and arrays opened and closed in
// order, commas and string escapes taken care of.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tool {

class JsonWriter {
public:
    explicit JsonWriter(std::FILE* out) : m_out(out) {}

    // In an object, each value or container is preceded by key(name).
    JsonWriter& key(const std::string& name);
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& value(const std::string& text);
    JsonWriter& value(const char* text) { return value(std::string(text)); }
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(std::int64_t(number)); }
    JsonWriter& value(unsigned number) { return value(std::uint64_t(number)); }
    JsonWriter& value(bool truth);
    JsonWriter& null();
    // Ends the text with a newline.
    void finish();

private:
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    void separate();
    void writeString(const std::string& text);

    std::FILE* m_out;
    std::vector<bool> m_first;  // per open container: nothing written in it yet
    bool m_afterKey = false;
};

}  // namespace tool
