// ICE depacker: header checks, the bit reader, hand-made streams for the
// corner cases of the format, round trips through our packer, and hostile
// files that must fail cleanly.
#include "player/ice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "player/byte_stream.h"
#include "tests/player/disk_test_support.h"
#include "tests/support.h"
#include "tools/icepack/icepack.h"

namespace {

std::vector<uint8_t> ice_header(uint32_t packed_length, uint32_t unpacked_length) {
    return Bytes{}.text("ICE!").be32(packed_length).be32(unpacked_length).v;
}

// A packed file from its stream bytes given in the order the depacker takes
// them (the last byte of the file first).
std::vector<uint8_t> ice_file(const std::vector<uint8_t>& consumed, uint32_t unpacked_length) {
    std::vector<uint8_t> file = ice_header(uint32_t(12 + consumed.size()), unpacked_length);
    file.insert(file.end(), consumed.rbegin(), consumed.rend());
    return file;
}

// Depacks into a block of exactly the unpacked length (so that ASan sees any
// write beyond it); the result code goes through result.
std::vector<uint8_t> depack(const std::vector<uint8_t>& file, int* result) {
    std::vector<uint8_t> out(be32_at(file, 8));
    *result = ice_depack(file.data(), out.data());
    return out;
}

TEST(IceHeader, Checks) {
    constexpr int32_t NOT_GIVEN = -12345;
    const struct {
        const char* what;
        std::vector<uint8_t> header;
        int32_t known;  // NOT_GIVEN: null pointer
        int32_t result;
        int32_t known_after;
    } cases[] = {
        {"plain", ice_header(120, 5000), NOT_GIVEN, 5000, NOT_GIVEN},
        {"known 0 learns the payload", ice_header(120, 5000), 0, 5000, 108},
        {"known matches", ice_header(120, 5000), 108, 5000, 108},
        {"known differs: inverted", ice_header(120, 5000), 100, ~5000, 108},
        {"known below 12", ice_header(120, 5000), 5, -1, 5},
        {"packed length 11", ice_header(11, 5000), 0, -2, 0},
        {"not ICE!", Bytes{}.text("ICE?").be32(120).be32(5000).v, 0, -1, 0},
        {"lower case", Bytes{}.text("ice!").be32(120).be32(5000).v, NOT_GIVEN, -1, NOT_GIVEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t known = c.known;
        EXPECT_EQ(ice_check_header(c.known == NOT_GIVEN ? nullptr : &known, c.header.data()), c.result);
        EXPECT_EQ(known, c.known_after);
    }
}

TEST(IceBitReader, MarkerBitEndsEachByte) {
    // 0x81 as the first buffer holds the seven bits 1000000; then the byte
    // 0xA5 below it is fetched and gives all eight of its bits.
    const std::vector<uint8_t> packed = {0xA5, 0x81};
    IceState s{};
    s.packed = packed.data();
    s.packed_size = 2;
    s.r = 1;
    s.b = packed[1];
    std::string bits;
    for (int i = 0; i < 15; ++i) bits += char('0' + ice_read_bit(&s));
    EXPECT_EQ(bits, "100000010100101");
    EXPECT_EQ(s.r, 0);
    EXPECT_EQ(s.errors, 0u);
    // Nothing is left: the next fetch would leave the block.
    ice_read_bit(&s);
    EXPECT_EQ(ice_read_bit(&s), 0);
    EXPECT_EQ(s.errors, ICE_ERR_INPUT);
}

TEST(IceBitReader, ReadBitsIsMostSignificantFirstAndLimitedTo16) {
    const std::vector<uint8_t> packed = {0x34, 0x12, 0x01};
    IceState s{};
    s.packed = packed.data();
    s.packed_size = 3;
    s.r = 2;
    s.b = 0x80;  // empty buffer: the first read fetches
    EXPECT_EQ(ice_read_bits(&s, 15), 0x1234u);
    EXPECT_EQ(ice_read_bits(&s, 16), 0u);
    EXPECT_EQ(s.errors, ICE_ERR_BITCOUNT);
}

TEST(IceDepack, LengthTwoStringAtOffsetMinusOneRepeatsTheLastByte) {
    // Bits: literal run "1 0" (one byte), string "0" (length 2), offset "0"
    // + 000000 (offset -1), no literals "0", no picture "0".
    const std::vector<uint8_t> file = ice_file({0x81, 'A', 0x00}, 3);
    int result = 1;
    EXPECT_EQ(depack(file, &result), (std::vector<uint8_t>{'A', 'A', 'A'}));
    EXPECT_EQ(result, 0);
}

TEST(IceDepack, LongestLiteralRun) {
    // Bits 1 1, then 3 (2 bits), 3 (2 bits), 7 (3 bits), 255 (8 bits),
    // 32767 (15 bits): a run of 33,037 bytes; then "0" for no picture.
    std::vector<uint8_t> consumed = {0xFF, 0xFF, 0xFF, 0xFF, 0x80};
    std::vector<uint8_t> literals(33037);
    std::mt19937 rng(7);
    for (uint8_t& b : literals) b = uint8_t(rng());
    consumed.insert(consumed.end(), literals.begin(), literals.end());
    int result = 1;
    const std::vector<uint8_t> out = depack(ice_file(consumed, 33037), &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), literals.rbegin())) << "written from the end";
}

TEST(IceDepack, FailuresLeaveNoByteOutside) {
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        // Claims 100 bytes but its literal run reads below the packed start.
        {"packed data ends early", ice_file({0xFF, 0xFF, 0xFF, 0xFF, 0x80, 1, 2, 3}, 100)},
        // A literal run of 33,037 into a 10-byte output.
        {"literal run beyond the output", ice_file({0xFF, 0xFF, 0xFF, 0xFF, 0x80}, 10)},
        // Literal run "1 0", 'A', then a string "0" (length 2) whose offset
        // "1" + 111111111 (distance 576) points above the output end.
        {"string source beyond the output", ice_file({0x9F, 'A', 0xF8}, 3)},
        {"not ICE", Bytes{}.text("ICE?").be32(12).be32(0).v},
        {"packed length below the header", ice_header(4, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t unpacked = uint32_t(c.file[10]) << 8 | c.file[11];
        std::vector<uint8_t> out(unpacked);
        EXPECT_EQ(ice_depack(c.file.data(), out.data()), -1);
    }
}

// --- round trips through the packer ----------------------------------------

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

std::vector<uint8_t> runs(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) v.insert(v.end(), std::min<size_t>(n - v.size(), 1 + rng() % 3000), uint8_t(rng()));
    return v;
}

std::vector<uint8_t> text(size_t n, uint32_t seed) {
    static const char* words[] = {"moon ", "sweep ", "the ", "lunar ", "landscape ", "fades ",
                                  "in\n", "and ", "out, ", "music ", "plays ", "until Escape. "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += words[rng() % std::size(words)];
    return std::vector<uint8_t>(s.begin(), s.begin() + long(n));
}

// Short repeats at every distance class: distances 1-6000 with lengths 2-1100.
std::vector<uint8_t> repeats(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v = random_bytes(64, seed);
    while (v.size() < n) {
        if (rng() % 3 == 0) {
            v.push_back(uint8_t(rng()));
            continue;
        }
        const size_t d = 1 + rng() % std::min<size_t>(v.size(), 6000);
        const size_t len = 2 + rng() % (rng() % 8 == 0 ? 1100 : 12);
        for (size_t i = 0; i < len && v.size() < n; ++i) v.push_back(v[v.size() - d]);
    }
    return v;
}

// A 4-plane picture: stripes and a gradient, so that the planes differ.
std::vector<uint8_t> picture(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i / 160) * 3 + (i % 8 < 4 ? 0x0F : 0xF0) + (i >> 12));
    return v;
}

std::vector<uint8_t> pack(const std::vector<uint8_t>& data, const IcePackOptions& options = {}) {
    std::vector<uint8_t> packed;
    EXPECT_EQ(icepack_pack(data.data(), data.size(), options, &packed), ICEPACK_OK);
    return packed;
}

TEST(IceRoundTrip, GeneratedInputs) {
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        int depth;
    } cases[] = {
        {"empty", {}, 128},
        {"one byte", {0x42}, 128},
        {"two equal bytes", {7, 7}, 128},
        {"random 1 KiB", random_bytes(1024, 1), 128},
        {"random 100 KiB", random_bytes(100'000, 2), 128},
        {"random, literals only (runs are cut)", random_bytes(80'000, 3), 0},
        {"runs of one byte", runs(200'000, 4), 128},
        {"text", text(60'000, 5), 128},
        {"every distance class", repeats(150'000, 6), 128},
        {"zeros", std::vector<uint8_t>(70'000, 0), 128},
        {"shallow search", text(20'000, 8), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IcePackOptions options;
        options.search_depth = c.depth;
        const std::vector<uint8_t> packed = pack(c.data, options);
        ASSERT_GE(packed.size(), 12u);
        int result = 1;
        EXPECT_EQ(depack(packed, &result), c.data);
        EXPECT_EQ(result, 0);
    }
}

TEST(IceRoundTrip, CompressibleDataShrinks) {
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        double most;  // packed size over unpacked size
    } cases[] = {
        {"text", text(60'000, 9), 0.5},
        {"zeros", std::vector<uint8_t>(70'000, 0), 0.01},
        {"runs", runs(100'000, 10), 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(double(pack(c.data).size()), c.most * double(c.data.size()));
    }
}

TEST(IceRoundTrip, PictureStep) {
    for (size_t size : {size_t(ICEPACK_PICTURE_MIN_GROUPS) * 8, size_t(131'072), size_t(140'003)}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> image = picture(size);
        IcePackOptions options;
        options.picture_groups = icepack_picture_groups_for(size);
        ASSERT_NE(options.picture_groups, 0u);
        const std::vector<uint8_t> packed = pack(image, options);
        int result = 1;
        EXPECT_EQ(depack(packed, &result), image);
        EXPECT_EQ(result, 0);
        // Without the depacker's plane step the tail would come out different.
        IcePackOptions plain;
        EXPECT_NE(pack(image, plain), packed);
    }
}

TEST(IceDepack, PictureStepLargerThanTheOutputFails) {
    // Bits: literal run "1 0", the byte 'A', picture "1"; the group count then
    // takes ten bits from the next bytes: at least 15,361 groups for 1 byte.
    const std::vector<uint8_t> file = ice_file({0xA1, 'A', 0x00, 0x00}, 1);
    int result = 1;
    EXPECT_EQ(depack(file, &result), std::vector<uint8_t>{'A'});
    EXPECT_EQ(result, -1);

    std::vector<uint8_t> refused;
    IcePackOptions options;
    options.picture_groups = ICEPACK_PICTURE_MAX_GROUPS;
    const std::vector<uint8_t> image = picture(1000);
    EXPECT_EQ(icepack_pack(image.data(), image.size(), options, &refused), ICEPACK_BAD_PICTURE);
    EXPECT_TRUE(refused.empty());
}

TEST(IceRoundTrip, PackedTwice) {
    const std::vector<uint8_t> data = text(30'000, 11);
    const std::vector<uint8_t> once = pack(data);
    const std::vector<uint8_t> twice = pack(once);
    int result = 1;
    const std::vector<uint8_t> outer = depack(twice, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(outer, once);
    EXPECT_EQ(depack(outer, &result), data);
    EXPECT_EQ(result, 0);
}

// Every corruption of a valid file must end in 0 or -1, never in a read or
// write outside the blocks (ASan watches the exact-sized output).
TEST(IceHostile, CorruptedFilesFailCleanly) {
    const std::vector<uint8_t> data = repeats(20'000, 12);
    const std::vector<uint8_t> packed = pack(data);
    std::mt19937 rng(13);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> file = packed;
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            const size_t at = 12 + rng() % (file.size() - 12);
            file[at] ^= uint8_t(1 + rng() % 255);
        }
        int result = 1;
        depack(file, &result);
        EXPECT_TRUE(result == 0 || result == -1);
        failures += result == -1;
    }
    EXPECT_GT(failures, 0) << "corruptions that never fail mean no check is made";
}

// --- the depacker behind a stream ------------------------------------------

class IceStreamTest : public EngineTest {
protected:
    uint8_t* depack_stream(const std::vector<uint8_t>& file, int32_t* size) {
        ByteStream* s = memory_stream_base(memory_stream_create(file.data(), int32_t(file.size())));
        EXPECT_EQ(byte_stream_open(s), 0);
        uint8_t* out = ice_depack_stream(s, size);
        byte_stream_close_destroy(s);
        return out;
    }
};

TEST_F(IceStreamTest, UnpacksAWholeFile) {
    const std::vector<uint8_t> data = text(5000, 14);
    int32_t size = -1;
    uint8_t* out = depack_stream(pack(data), &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, 5000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out));
    EXPECT_EQ(live_delta(), 1) << "only the unpacked block stays";
    engine_free(out);
}

TEST_F(IceStreamTest, RefusesBeforeAllocating) {
    const std::vector<uint8_t> valid = pack(text(5000, 15));
    auto with_lengths = [&](uint32_t packed_length, uint32_t unpacked_length) {
        std::vector<uint8_t> f = valid;
        const std::vector<uint8_t> h = ice_header(packed_length, unpacked_length);
        std::copy(h.begin(), h.end(), f.begin());
        return f;
    };
    const uint32_t real_packed = uint32_t(valid.size());
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"twelve bytes claiming 2 GiB", ice_header(12, 0x7FFFFFFF)},
        {"unpacked length above the limit", with_lengths(real_packed, ICE_MAX_UNPACKED + 1)},
        {"unpacked length negative as 32 bits", with_lengths(real_packed, 0xFFFFFFF0)},
        {"packed length beyond the stream", with_lengths(real_packed + 1, 5000)},
        {"packed length of 4 GiB", with_lengths(0xFFFFFFFF, 5000)},
        {"header cut short", std::vector<uint8_t>(valid.begin(), valid.begin() + 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        allocation_log.largest_request = 0;
        int32_t size = -1;
        EXPECT_EQ(depack_stream(c.file, &size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_LE(allocation_log.largest_request, sizeof(MemoryStream))
            << "only the stream record may have been allocated";
        EXPECT_EQ(live_delta(), 0);
    }
}

TEST_F(IceStreamTest, EveryFailureReleasesWhatItAllocated) {
    const std::vector<uint8_t> data = text(5000, 16);
    std::vector<uint8_t> broken = pack(data);
    broken.erase(broken.begin() + 12, broken.begin() + 40);  // stream too short
    const std::vector<uint8_t> sized = Bytes{}.raw(ice_header(uint32_t(broken.size()), 5000)).v;
    std::copy(sized.begin(), sized.end(), broken.begin());
    int32_t size = -1;
    EXPECT_EQ(depack_stream(broken, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(live_delta(), 0);

    // The stream record, the packed block, the output: fail each in turn.
    const std::vector<uint8_t> good = pack(data);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        fail_allocation(n);
        EXPECT_EQ(depack_stream(good, &size), nullptr);
        allow_allocations();
        EXPECT_EQ(live_delta(), 0);
    }
}

}  // namespace
