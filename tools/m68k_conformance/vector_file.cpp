// Test-vector file reader; see vector_file.h for the layout it accepts.
#include "tools/m68k_conformance/vector_file.h"

#include <cstdio>

namespace {

constexpr uint32_t FILE_MAGIC = 0x1A3F5D71;
constexpr uint32_t CASE_MAGIC = 0xABC12367;
constexpr uint32_t NAME_MAGIC = 0x89ABCDEF;
constexpr uint32_t STATE_MAGIC = 0x01234567;
constexpr uint32_t BUS_MAGIC = 0x456789AB;

constexpr size_t STATE_FIXED_BYTES = 8 + 19 * 4 + 2 * 4 + 4;  // header, registers, prefetch, count
constexpr size_t RAM_ENTRY_BYTES = 6;
constexpr size_t BUS_FIXED_BYTES = 16;
constexpr size_t BUS_IDLE_BYTES = 5;
constexpr size_t BUS_ACCESS_BYTES = 25;

// A bounded little-endian cursor over one block of the file.
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t at;

    bool has(size_t n) const { return n <= size - at; }
    uint8_t u8() { return data[at++]; }
    uint16_t u16() {
        const uint16_t v = uint16_t(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t u32() {
        const uint32_t v = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) |
                           (uint32_t(data[at + 2]) << 16) | (uint32_t(data[at + 3]) << 24);
        at += 4;
        return v;
    }
    // The sub-block that starts here and is `length` bytes long.
    Cursor block(size_t length) const { return Cursor{data + at, length, 0}; }
};

// Reads the size and magic that open every block and checks that the block
// fits in its parent. On success sub covers the block and outer has moved past it.
bool open_block(Cursor& outer, uint32_t magic, size_t minimum, Cursor& sub, const char* what,
                std::string& error) {
    if (!outer.has(8)) {
        error = std::string("truncated ") + what + " header";
        return false;
    }
    Cursor head = outer.block(8);
    const uint32_t size = head.u32();
    const uint32_t found = head.u32();
    if (found != magic) {
        error = std::string("bad ") + what + " magic";
        return false;
    }
    if (size < minimum || !outer.has(size)) {
        error = std::string("bad ") + what + " size";
        return false;
    }
    sub = outer.block(size);
    sub.at = 8;
    outer.at += size;
    return true;
}

bool read_state(Cursor& in, VectorState& state, std::string& error) {
    Cursor s;
    if (!open_block(in, STATE_MAGIC, STATE_FIXED_BYTES, s, "state", error)) return false;
    for (uint32_t& r : state.d) r = s.u32();
    for (uint32_t& r : state.a) r = s.u32();
    state.usp = s.u32();
    state.ssp = s.u32();
    state.sr = s.u32();
    state.pc = s.u32();
    state.prefetch[0] = s.u32();
    state.prefetch[1] = s.u32();
    const uint32_t count = s.u32();
    if (count > (s.size - s.at) / RAM_ENTRY_BYTES) {
        error = "state lists more memory than its block holds";
        return false;
    }
    state.ram.resize(count);
    for (VectorState::Word& w : state.ram) {
        w.address = s.u32();
        w.value = s.u16();
    }
    return true;
}

bool read_bus(Cursor& in, VectorCase& c, std::string& error) {
    Cursor b;
    if (!open_block(in, BUS_MAGIC, BUS_FIXED_BYTES, b, "transaction", error)) return false;
    c.cycles = b.u32();
    const uint32_t count = b.u32();
    if (count > (b.size - b.at) / BUS_IDLE_BYTES) {
        error = "transaction count exceeds its block";
        return false;
    }
    c.bus.resize(count);
    for (BusCycle& e : c.bus) {
        if (!b.has(BUS_IDLE_BYTES)) {
            error = "truncated transaction";
            return false;
        }
        e = BusCycle{};
        e.kind = b.u8();
        e.cycles = b.u32();
        if (e.kind == BUS_IDLE) continue;
        if (!b.has(BUS_ACCESS_BYTES - BUS_IDLE_BYTES)) {
            error = "truncated transaction";
            return false;
        }
        e.function_code = b.u32();
        e.address = b.u32();
        e.data = b.u32();
        e.uds = b.u32();
        e.lds = b.u32();
    }
    return true;
}

bool read_case(Cursor& in, VectorCase& c, std::string& error) {
    Cursor k;
    if (!open_block(in, CASE_MAGIC, 8, k, "case", error)) return false;
    Cursor n;
    if (!open_block(k, NAME_MAGIC, 12, n, "name", error)) return false;
    const uint32_t length = n.u32();
    if (!n.has(length)) {
        error = "name longer than its block";
        return false;
    }
    c.name.assign(reinterpret_cast<const char*>(n.data + n.at), length);
    return read_state(k, c.initial, error) && read_state(k, c.final, error) && read_bus(k, c, error);
}

}  // namespace

int vector_file_parse(const uint8_t* data, size_t size, std::vector<VectorCase>& cases,
                      std::string& error) {
    cases.clear();
    Cursor in{data, size, 0};
    if (!data || !in.has(8)) {
        error = "file too short";
        return -1;
    }
    if (in.u32() != FILE_MAGIC) {
        error = "not a test-vector file (bad magic)";
        return -1;
    }
    const uint32_t count = in.u32();
    for (uint32_t i = 0; i < count; ++i) {
        VectorCase c;
        if (!read_case(in, c, error)) {
            error = "case " + std::to_string(i) + ": " + error;
            return -1;
        }
        cases.push_back(std::move(c));
    }
    return 0;
}

int vector_file_read(const std::string& path, std::vector<VectorCase>& cases, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return -1;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return -1;
    }
    if (vector_file_parse(bytes.data(), bytes.size(), cases, error) < 0) {
        error = path + ": " + error;
        return -1;
    }
    return 0;
}
