// icepack: packs files into the ICE format and unpacks them again.
//
//   icepack pack IN OUT [--picture] [--depth N]
//   icepack unpack IN OUT
//
// Packing checks its own result with the engine's depacker before writing.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "player/ice.h"
#include "tools/file_io.h"
#include "tools/icepack/icepack.h"

namespace {

// Unpacks a whole ICE file held in memory; false for anything malformed.
bool unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out) {
    if (packed.size() < size_t(ICE_HEADER_SIZE) || packed.size() > ICE_MAX_PACKED) return false;
    int32_t payload = int32_t(packed.size()) - ICE_HEADER_SIZE;
    const int32_t unpacked = ice_check_header(&payload, packed.data());
    if (unpacked < 0 || uint32_t(unpacked) > ICE_MAX_UNPACKED) return false;
    out->assign(size_t(unpacked) + 1, 0);
    if (ice_depack(packed.data(), out->data()) != 0) return false;
    out->resize(size_t(unpacked));
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "icepack: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Packs and unpacks ICE files"};
    app.require_subcommand(1);
    std::string in_path, out_path;
    bool picture = false;
    int depth = IcePackOptions{}.search_depth;

    CLI::App* pack = app.add_subcommand("pack", "pack a file");
    pack->add_option("input", in_path, "file to pack")->required();
    pack->add_option("output", out_path, "packed file")->required();
    pack->add_flag("--picture", picture, "store the tail with the picture step");
    pack->add_option("--depth", depth, "string search depth (0: literals only)");

    CLI::App* unpack_cmd = app.add_subcommand("unpack", "unpack an ICE file");
    unpack_cmd->add_option("input", in_path, "ICE file")->required();
    unpack_cmd->add_option("output", out_path, "unpacked file")->required();
    CLI11_PARSE(app, argc, argv);

    std::vector<uint8_t> input;
    if (!file_read_all(in_path, &input)) return fail("cannot read " + in_path);

    std::vector<uint8_t> result;
    if (*pack) {
        IcePackOptions options;
        options.search_depth = depth;
        if (picture) {
            options.picture_groups = icepack_picture_groups_for(input.size());
            if (options.picture_groups == 0) return fail("too short for the picture step");
        }
        if (icepack_pack(input.data(), input.size(), options, &result) != ICEPACK_OK) {
            return fail("cannot pack " + in_path);
        }
        std::vector<uint8_t> check;
        if (!unpack(result, &check) || check != input) return fail("packed data does not unpack");
    } else if (!unpack(input, &result)) {
        return fail(in_path + " is not a valid ICE file");
    }
    if (!file_write_all(out_path, result)) return fail("cannot write " + out_path);
    return 0;
}
