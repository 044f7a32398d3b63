// BC7 block encoder on any 16 RGBA texels and any threshold: always mode 6, and every texel's
// stored index selects a nearest entry of the palette its stored endpoints decode to (alpha
// error counted double). For texel 0 that also shows its real index was 0-7: had the encoder
// needed the dropped fourth bit, the stored one would decode to a worse entry or spill into
// texel 1's field. Every path gives the same bytes.
#include "encoders/block_formats.h"
#include "encoders/encoders.h"
#include "fuzz_support.h"

using namespace bcforge;
using namespace bcforge_fuzz;

namespace {

void check_mode6(const uint8_t* block, const uint8_t* out)
{
    uint64_t low = 0, high = 0;
    for (int i = 0; i < 8; ++i) {
        low |= uint64_t(out[i]) << (8 * i);
        high |= uint64_t(out[8 + i]) << (8 * i);
    }
    require((low & ((1u << kBc7Mode6ModeBits) - 1)) == 1u << (kBc7Mode6ModeBits - 1), "BC7 mode 6");

    const int p[2] = {int(low >> kBc7Mode6P0Bit) & 1, int(high >> (kBc7Mode6P1Bit - 64)) & 1};
    int e[2][4];
    for (int c = 0; c < 4; ++c)
        for (int n = 0; n < 2; ++n) {
            const int shift = kBc7Mode6EndpointShift + (2 * c + n) * kBc7Mode6EndpointBits;
            e[n][c] = int((low >> shift) & ((1u << kBc7Mode6EndpointBits) - 1)) << 1 | p[n];
        }
    int palette[16][4];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c) palette[i][c] = bc7_interpolate(e[0][c], e[1][c], kBc7Weights4[i]);

    for (int k = 0; k < 16; ++k) {
        const int index = k == 0 ? int(high >> (kBc7Mode6IndexBit - 64)) & 7 : int(high >> (4 * k)) & 15;
        int best = -1, at_index = 0;
        for (int i = 0; i < 16; ++i) {
            int err = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = int(block[4 * k + c]) - palette[i][c];
                err += (c == 3 ? 2 : 1) * d * d;
            }
            if (best < 0 || err < best) best = err;
            if (i == index) at_index = err;
        }
        require(at_index == best, k == 0 ? "BC7 texel 0 has a nearest index within 0-7"
                                         : "BC7 every texel takes a nearest palette entry");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const BlockInput<64> in(data, size);
    uint8_t out[16];
    encode_bc7_block(in.block, out, in.threshold);
    check_mode6(in.block, out);

    check_every_level<4, 16>(
        encode_bc7_image, in.threshold,
        [&](int j, int k, uint8_t* texel) {
            for (int c = 0; c < 4; ++c)
                texel[c] = j < kImageBlocks ? variant_byte(in.block, 4, j, k, c) : in.block[4 * k + c];
        },
        [&](int j, uint8_t* want) {
            uint8_t block[64];
            for (int k = 0; k < 16; ++k)
                for (int c = 0; c < 4; ++c) block[4 * k + c] = variant_byte(in.block, 4, j, k, c);
            encode_bc7_block(block, want, in.threshold);
        });
    return 0;
}
