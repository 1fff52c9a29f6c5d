// ICE packer.
//
// Parsing runs over the data reversed (the depacker writes from the end), as
// ordinary LZ77 with the distances the format can express:
//   length 2:        distance 1-576
//   length 3-1033:   distance 1 (the byte just written, repeated), or
//                    length to length + 4382
// Literal runs hold 1-33,037 bytes, and every run but the last is followed by
// a string; an over-long run is cut where a string can be placed.
#include "tools/icepack/icepack.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t MAX_LITERAL_RUN = 33037;
constexpr uint32_t MAX_STRING = 1033;
constexpr uint32_t MAX_DISTANCE_2 = 576;
constexpr uint32_t MAX_EXTRA_DISTANCE = 4382;  // distance - length for lengths of 3 or more
constexpr uint32_t WINDOW = MAX_STRING + MAX_EXTRA_DISTANCE;
constexpr int HASH_BITS = 16;

struct Match {
    uint32_t length;  // 0: none
    uint32_t distance;
};

// Longest usable string for one distance, given the common length m.
uint32_t usable_length(uint32_t distance, uint32_t m) {
    if (distance == 1) return m >= 2 ? m : 0;
    uint32_t length = std::min(m, distance);
    if (length >= 3 && distance <= length + MAX_EXTRA_DISTANCE) return length;
    return (m >= 2 && distance <= MAX_DISTANCE_2) ? 2 : 0;
}

class MatchFinder {
public:
    MatchFinder(const std::vector<uint8_t>& data, int depth)
        : data_(data), depth_(depth), head_(size_t(1) << HASH_BITS, -1), prev_(data.size(), -1) {}

    // Adds every position below limit to the chains.
    void insert_up_to(size_t limit) {
        while (inserted_ < limit) {
            if (inserted_ + 1 < data_.size()) {
                const uint32_t h = hash(inserted_);
                prev_[inserted_] = head_[h];
                head_[h] = int64_t(inserted_);
            }
            ++inserted_;
        }
    }

    Match best_at(size_t j) {
        Match best{0, 0};
        const size_t remaining = data_.size() - j;
        if (remaining < 2) return best;
        const uint32_t cap = uint32_t(std::min<size_t>(remaining, MAX_STRING));
        if (j >= 1) consider(j, 1, cap, &best);
        insert_up_to(j);
        int steps = depth_;
        int64_t c = head_[hash(j)];
        while (c >= int64_t(j)) c = prev_[size_t(c)];  // chains hold later places too
        for (; c >= 0 && steps > 0; c = prev_[size_t(c)], --steps) {
            const size_t distance = j - size_t(c);
            if (distance > WINDOW) break;
            if (distance > 1) consider(j, uint32_t(distance), cap, &best);
            if (best.length == cap) break;
        }
        return best;
    }

private:
    uint32_t hash(size_t j) const {
        return (uint32_t(data_[j]) << 8 | data_[j + 1]) & ((1u << HASH_BITS) - 1);
    }

    void consider(size_t j, uint32_t distance, uint32_t cap, Match* best) const {
        uint32_t m = 0;
        const uint8_t* a = data_.data() + j;
        const uint8_t* b = a - distance;
        while (m < cap && a[m] == b[m]) ++m;
        const uint32_t length = usable_length(distance, m);
        if (length > best->length || (length == best->length && length && distance < best->distance)) {
            *best = {length, distance};
        }
    }

    const std::vector<uint8_t>& data_;
    int depth_;
    std::vector<int64_t> head_;
    std::vector<int64_t> prev_;
    size_t inserted_ = 0;
};

struct Token {
    uint32_t literals;  // literal run ahead of the string
    Match string;       // length 0 only for the last token
};

// Bits and literal bytes in the depacker's order of consumption. The first
// byte is the initial bit buffer, 7 bits above its marker; each later bit
// byte is fetched when the one before is used up and carries 8 bits.
class StreamWriter {
public:
    StreamWriter() : bytes_{0x01}, bit_slot_(0), position_(7), lowest_(1) {}

    void put_bit(uint32_t bit) {
        if (position_ < lowest_) {
            bit_slot_ = bytes_.size();
            bytes_.push_back(0);
            position_ = 7;
            lowest_ = 0;
        }
        bytes_[bit_slot_] |= uint8_t((bit & 1) << position_);
        --position_;
    }

    void put_bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) put_bit(value >> i);
    }

    void put_byte(uint8_t byte) { bytes_.push_back(byte); }

    // The depacker reloads its bit buffer with a constant before the picture
    // count: what is left of the current byte is never read.
    void drop_bit_buffer() { position_ = -1; }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bit_slot_;
    int position_;  // where the next bit goes in the current bit byte
    int lowest_;    // the first byte keeps bit 0 for its marker
};

struct LiteralField {
    int bits;
    uint32_t first;  // run length of the value 0
};
constexpr LiteralField literal_fields[] = {
    {2, 2}, {2, 5}, {3, 8}, {8, 15}, {15, 270},
};

void put_literal_run(StreamWriter& out, uint32_t n) {
    out.put_bit(1);
    if (n == 1) {
        out.put_bit(0);
        return;
    }
    out.put_bit(1);
    for (size_t i = 0; i < std::size(literal_fields); ++i) {
        const LiteralField& f = literal_fields[i];
        const uint32_t all_ones = (1u << f.bits) - 1;
        const bool last = i + 1 == std::size(literal_fields);
        if (last || n - f.first < all_ones) {
            out.put_bits(n - f.first, f.bits);
            return;
        }
        out.put_bits(all_ones, f.bits);
    }
}

void put_string(StreamWriter& out, Match s) {
    const uint32_t l = s.length;
    if (l == 2) {
        out.put_bit(0);
    } else if (l == 3) {
        out.put_bits(0b10, 2);
    } else if (l <= 5) {
        out.put_bits(0b110, 3);
        out.put_bits(l - 4, 1);
    } else if (l <= 9) {
        out.put_bits(0b1110, 4);
        out.put_bits(l - 6, 2);
    } else {
        out.put_bits(0b1111, 4);
        out.put_bits(l - 10, 10);
    }
    if (l == 2) {
        if (s.distance <= 64) {
            out.put_bit(0);
            out.put_bits(s.distance - 1, 6);
        } else {
            out.put_bit(1);
            out.put_bits(s.distance - 65, 9);
        }
        return;
    }
    if (s.distance == 1) {
        out.put_bits(0b10, 2);
        out.put_bits(0, 5);
        return;
    }
    const uint32_t offset = s.distance - l;
    if (offset <= 30) {
        out.put_bits(0b10, 2);
        out.put_bits(offset + 1, 5);
    } else if (offset <= 286) {
        out.put_bit(0);
        out.put_bits(offset - 31, 8);
    } else {
        out.put_bits(0b11, 2);
        out.put_bits(offset - 287, 12);
    }
}

// The tokens for the reversed data, or false when an over-long literal run
// cannot be cut. With depth 0 strings are only looked for where a run must end.
bool parse(const std::vector<uint8_t>& r, int depth, std::vector<Token>* tokens) {
    MatchFinder finder(r, std::max(depth, 64));
    size_t j = 0;
    uint32_t run = 0;
    while (j < r.size()) {
        Match m = depth > 0 || run == MAX_LITERAL_RUN ? finder.best_at(j) : Match{0, 0};
        if (m.length == 0 && run == MAX_LITERAL_RUN) {
            // Cut the run at the last place inside it where a string starts.
            const size_t start = j - run;
            size_t k = j;
            while (k > start && m.length == 0) m = finder.best_at(--k);
            if (m.length == 0) return false;
            run = uint32_t(k - start);
            j = k;
        }
        if (m.length >= 2) {
            tokens->push_back({run, m});
            run = 0;
            j += m.length;
        } else {
            ++run;
            ++j;
        }
    }
    if (run > 0) tokens->push_back({run, {0, 0}});
    return true;
}

// Inverse of the depacker's picture step on one 8-byte group: the planes
// P0-P3 stored at p become the four words it reads (W0 at p + 6 down to W3
// at p). Plane k holds bits 15-k, 11-k, 7-k, 3-k of W0, then of W1, W2, W3.
void unplane_group(uint8_t* p) {
    uint32_t planes[4];
    for (int k = 0; k < 4; ++k) planes[k] = uint32_t(p[2 * k]) << 8 | p[2 * k + 1];
    uint32_t words[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            for (int m = 0; m < 4; ++m) {
                const uint32_t bit = (planes[k] >> (15 - 4 * i - m)) & 1;
                words[i] |= bit << (15 - k - 4 * m);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        uint8_t* w = p + 6 - 2 * i;
        w[0] = uint8_t(words[i] >> 8);
        w[1] = uint8_t(words[i]);
    }
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

}  // namespace

uint32_t icepack_picture_groups_for(size_t size) {
    const size_t groups = std::min<size_t>(size / 8, ICEPACK_PICTURE_MAX_GROUPS);
    return groups >= ICEPACK_PICTURE_MIN_GROUPS ? uint32_t(groups) : 0;
}

int icepack_pack(const uint8_t* data, size_t size, const IcePackOptions& options,
                 std::vector<uint8_t>* out) {
    out->clear();
    if (size > 0xFFFFFFFFu - 12) return ICEPACK_TOO_LARGE;
    const uint32_t groups = options.picture_groups;
    if (groups != 0 && (groups < ICEPACK_PICTURE_MIN_GROUPS || groups > ICEPACK_PICTURE_MAX_GROUPS ||
                        size_t(groups) * 8 > size)) {
        return ICEPACK_BAD_PICTURE;
    }

    std::vector<uint8_t> staged(data, data + size);
    for (uint32_t g = 0; g < groups; ++g) unplane_group(staged.data() + size - 8 * (g + 1));
    std::reverse(staged.begin(), staged.end());

    std::vector<Token> tokens;
    if (!parse(staged, options.search_depth, &tokens)) return ICEPACK_UNPACKABLE;

    StreamWriter stream;
    size_t j = 0;
    for (const Token& t : tokens) {
        if (t.literals > 0) {
            put_literal_run(stream, t.literals);
            for (uint32_t i = 0; i < t.literals; ++i) stream.put_byte(staged[j + i]);
            j += t.literals;
        } else {
            stream.put_bit(0);
        }
        if (t.string.length > 0) {
            put_string(stream, t.string);
            j += t.string.length;
        }
    }
    // Ending on a string (or on nothing): one more empty literal flag.
    if (tokens.empty() || tokens.back().string.length > 0) stream.put_bit(0);
    if (groups == 0) {
        stream.put_bit(0);
    } else {
        stream.put_bit(1);
        stream.drop_bit_buffer();
        // The count's top six bits come from the constant the depacker loads.
        stream.put_bits(groups - 1, 10);
    }

    const std::vector<uint8_t>& bytes = stream.bytes();
    out->reserve(12 + bytes.size());
    out->insert(out->end(), {'I', 'C', 'E', '!'});
    put_be32(*out, uint32_t(12 + bytes.size()));
    put_be32(*out, uint32_t(size));
    out->insert(out->end(), bytes.rbegin(), bytes.rend());
    return ICEPACK_OK;
}
