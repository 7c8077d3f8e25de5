// Sections: writing; the element records; reading.
#include "server/state_stream.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace corvane::server {

namespace {

// The numbers are copied byte for byte from memory, which gives the stream's little-endian order
// only on a little-endian machine; on any other machine the build stops here instead of writing
// reversed numbers.
static_assert(std::endian::native == std::endian::little, "the stream's numbers are written as they lie in memory");

// ---- writing --------------------------------------------------------------------

template <class T>
void put(std::vector<std::uint8_t>& out, T value) {
    // Appends the value's bytes as they lie in memory, sizeof value of them: two for a u16, four
    // for a float or an i32. Only plain numbers are passed here.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Overwrites bytes already written, for a count known only after what it counts is out; at +
// sizeof value must lie within out.
template <class T>
void put_at(std::vector<std::uint8_t>& out, std::size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// Writes fourteen bytes in the header's order (1+1+1+1+4+4+2), matching state_header_bytes, so the
// group count always sits in the last two. Clearing first lets a caller reuse one buffer.
void put_header(const StateHeader& header, std::vector<std::uint8_t>& out) {
    out.clear();
    put(out, static_cast<std::uint8_t>(header.kind));
    put(out, state_format);
    put(out, static_cast<std::uint8_t>(header.night ? 1 : 0));
    // The window must fit one byte: 300 is written as 255, and -1 as 0.
    put(out, static_cast<std::uint8_t>(std::clamp(header.window, 0, 255)));
    put(out, header.sequence);
    put(out, header.base);
    put(out, std::uint16_t{0});  // groups, counted as they are written
}

// ---- the element records --------------------------------------------------------

enum Field : std::uint8_t {
    // One bit per optional field of a record; a record writes and reads its fields in this bit
    // order.
    field_flags = 1,
    field_value0 = 2,
    field_value1 = 4,
    field_value2 = 8,
    field_bitmap = 16,
    field_text = 32,
};
// All six bits above; a record whose mask has any other bit set is rejected when read.
constexpr std::uint8_t known_fields = 63;
// A text's length travels in one byte, so a 300-byte text goes out as length 255 followed by its
// first 255 bytes.
constexpr std::size_t max_text = 255;

// Compares bit patterns, not values: 0.0 and -0.0 differ, and a NaN equals itself when its bits
// match, so a NaN that stays put is not sent again.
bool same_float(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fields in which `now` differs from `was`.
std::uint8_t changed_fields(const host::ElementFrame& was, const host::ElementFrame& now) {
    // Against a default ElementFrame this gives the fields that differ from an empty element,
    // which is how a full state picks what to write.
    std::uint8_t fields = 0;
    if (was.flags != now.flags) fields |= field_flags;
    for (int v = 0; v < 3; ++v)
        if (!same_float(was.values[v], now.values[v])) fields |= static_cast<std::uint8_t>(field_value0 << v);
    if (was.bitmap != now.bitmap) fields |= field_bitmap;
    if (was.text != now.text) fields |= field_text;
    return fields;
}

// The fields follow the mask in bit order, the same order in which apply_state_message reads them.
void put_record(std::vector<std::uint8_t>& out, std::size_t element, std::uint8_t fields,
                const host::ElementFrame& frame) {
    put(out, static_cast<std::uint16_t>(element));
    put(out, fields);
    if (fields & field_flags) put(out, frame.flags);
    for (int v = 0; v < 3; ++v)
        if (fields & (field_value0 << v)) put(out, frame.values[v]);
    if (fields & field_bitmap) put(out, frame.bitmap);
    if (fields & field_text) {
        const std::size_t length = std::min(frame.text.size(), max_text);
        put(out, static_cast<std::uint8_t>(length));
        out.insert(out.end(), frame.text.begin(), frame.text.begin() + static_cast<std::ptrdiff_t>(length));
    }
}

// Writes one group per module of the list whose `fields_of` gives any record;
// returns how many groups were written.
template <class FieldsOf>
std::uint16_t put_groups(std::vector<std::uint8_t>& out, const host::FrameState& state, const ModuleList& modules,
                         FieldsOf fields_of, bool every_element) {
    std::uint16_t groups = 0;
    for (int module : modules) {
        // A module index outside the state's list is skipped and writes no group.
        if (module < 0 || static_cast<std::size_t>(module) >= state.modules.size()) continue;
        const auto& elements = state.modules[static_cast<std::size_t>(module)];
        // The group's start is kept so that its record count can be patched once known, or the
        // whole group taken back.
        const std::size_t group_at = out.size();
        put(out, static_cast<std::uint16_t>(module));
        put(out, std::uint16_t{0});
        std::uint16_t records = 0;
        for (std::size_t e = 0; e < elements.size(); ++e) {
            const std::uint8_t fields = fields_of(static_cast<std::size_t>(module), e);
            // In a full state every element gets a record, even one with mask 0, because the
            // reader sizes the module from the record count.
            if (!fields && !every_element) continue;
            put_record(out, e, fields, elements[e]);
            ++records;
        }
        // For changes, a module with no changed element is cut back off the buffer, so no empty
        // group is sent. A full state keeps an empty module's group, so the viewer empties that
        // module too.
        if (records == 0 && !every_element) {
            out.resize(group_at);
            continue;
        }
        put_at(out, group_at + 2, records);
        ++groups;
    }
    return groups;
}

}  // namespace

void encode_full_state(const StateHeader& header, const host::FrameState& state, const ModuleList& modules,
                       std::vector<std::uint8_t>& out) {
    StateHeader full = header;
    // The kind and the base are forced whatever the caller's header says, because a full state
    // applies to nothing before it.
    full.kind = StateKind::full;
    full.base = 0;
    put_header(full, out);
    const host::ElementFrame empty;
    const std::uint16_t groups = put_groups(
        out, state, modules, [&](std::size_t m, std::size_t e) { return changed_fields(empty, state.modules[m][e]); },
        true);
    put_at(out, state_header_bytes - 2, groups);
}

bool encode_state_changes(const StateHeader& header, bool night_before, const host::FrameState& before,
                          const host::FrameState& after, const ModuleList& modules, std::vector<std::uint8_t>& out) {
    // This check runs before anything is written, so a throw leaves out as it was. A module index
    // beyond `after` is skipped here, just as put_groups skips it.
    for (int m : modules) {
        const auto module = static_cast<std::size_t>(m);
        if (m < 0 || module >= after.modules.size()) continue;
        if (module >= before.modules.size() || before.modules[module].size() != after.modules[module].size())
            throw std::invalid_argument("changes between frames of different modules");
    }
    StateHeader changes = header;
    changes.kind = StateKind::changes;
    put_header(changes, out);
    const std::uint16_t groups = put_groups(
        out, after, modules,
        [&](std::size_t m, std::size_t e) { return changed_fields(before.modules[m][e], after.modules[m][e]); }, false);
    // A message with no groups is still sent when the lighting changed, since the header's night
    // bit is then all it carries.
    if (groups == 0 && night_before == header.night) {
        out.clear();
        return false;
    }
    put_at(out, state_header_bytes - 2, groups);
    return true;
}

// ---- reading ----------------------------------------------------------------------

namespace {

// A cursor over one message. Each read checks the bytes left first, so a message cut short throws
// StateFormatError with its offset instead of reading past the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <class T>
    T get(const char* what) {
        if (bytes_.size() - at_ < sizeof(T))
            throw StateFormatError("state message cut short at byte " + std::to_string(at_) + " (" + what + ")");
        T value;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string text(std::size_t length) {
        if (bytes_.size() - at_ < length)
            throw StateFormatError("state message cut short at byte " + std::to_string(at_) + " (text)");
        std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        return out;
    }
    std::size_t at() const { return at_; }
    bool done() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// The state is changed while the message is read, so a message that throws partway leaves applied
// the groups that came before the fault.
StateHeader apply_state_message(std::span<const std::uint8_t> message, host::FrameState& state) {
    Reader in(message);
    StateHeader header;
    const auto kind = in.get<std::uint8_t>("kind");
    if (kind != static_cast<std::uint8_t>(StateKind::full) && kind != static_cast<std::uint8_t>(StateKind::changes))
        throw StateFormatError("state message of unknown kind " + std::to_string(kind) + " at byte 0");
    header.kind = static_cast<StateKind>(kind);
    if (const auto format = in.get<std::uint8_t>("format"); format != state_format)
        throw StateFormatError("state message of unknown format " + std::to_string(format) + " at byte 1");
    // Only bit 0 of the flags byte is read; the other bits are ignored.
    header.night = in.get<std::uint8_t>("flags") & 1;
    header.window = in.get<std::uint8_t>("window");
    header.sequence = in.get<std::uint32_t>("sequence");
    header.base = in.get<std::uint32_t>("base");
    const auto groups = in.get<std::uint16_t>("groups");
    for (std::uint16_t g = 0; g < groups; ++g) {
        const auto module = in.get<std::uint16_t>("module");
        const auto records = in.get<std::uint16_t>("records");
        // A module index beyond the list grows it: module 5 arriving in a state of 2 modules
        // resizes the list to 6, and the new modules are empty.
        if (state.modules.size() <= module) state.modules.resize(module + 1u);
        auto& elements = state.modules[module];
        // A full state rebuilds the module as `records` empty elements, whose fields then arrive
        // as differences from empty. Changes keep the elements and overwrite only the fields they
        // name.
        if (header.kind == StateKind::full) elements.assign(records, host::ElementFrame{});
        for (std::uint16_t r = 0; r < records; ++r) {
            const std::size_t record_at = in.at();
            const auto element = in.get<std::uint16_t>("element");
            const auto fields = in.get<std::uint8_t>("fields");
            if (fields & ~known_fields)
                throw StateFormatError("state message: undefined field bits at byte " + std::to_string(record_at + 2));
            // For a full state this bounds the element by the record count; for changes, by the
            // size the module already has.
            if (element >= elements.size())
                throw StateFormatError("state message: module " + std::to_string(module) + " has no element " +
                                       std::to_string(element) + " (byte " + std::to_string(record_at) + ")");
            host::ElementFrame& frame = elements[element];
            if (fields & field_flags) frame.flags = in.get<std::uint8_t>("flags");
            for (int v = 0; v < 3; ++v)
                if (fields & (field_value0 << v)) frame.values[v] = in.get<float>("value");
            if (fields & field_bitmap) frame.bitmap = in.get<std::int32_t>("bitmap");
            if (fields & field_text) frame.text = in.text(in.get<std::uint8_t>("text length"));
        }
    }
    if (!in.done())
        throw StateFormatError("state message: bytes after the last group at byte " + std::to_string(in.at()));
    return header;
}

}  // namespace corvane::server
