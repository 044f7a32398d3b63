// BC4 block encoder on any 16 values and any threshold: endpoint 0 >= endpoint 1 (the
// eight-value mode), equal endpoints only with zero codes, and every BC5 path gives the bytes
// of two scalar BC4 encodes (red from the input, green from its mirror).
#include "encoders/encoders.h"
#include "fuzz_support.h"

using namespace bcforge_fuzz;

namespace {

void check_bc4(const uint8_t* out)
{
    require(out[0] >= out[1], "BC4 endpoint 0 >= endpoint 1");
    if (out[0] == out[1])
        require((out[2] | out[3] | out[4] | out[5] | out[6] | out[7]) == 0, "BC4 equal endpoints have zero codes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const BlockInput<16> in(data, size);
    uint8_t mirror[16];
    for (int k = 0; k < 16; ++k) mirror[k] = in.block[15 - k];

    uint8_t out[8];
    bcforge::encode_bc4_block(in.block, out, in.threshold);
    check_bc4(out);
    bcforge::encode_bc4_block(mirror, out, in.threshold);
    check_bc4(out);

    // Blue carries bytes that must never matter.
    check_every_level<3, 16>(
        bcforge::encode_bc5_image, in.threshold,
        [&](int j, int k, uint8_t* texel) {
            const int jj = j < kImageBlocks ? j : 0;
            texel[0] = variant_byte(in.block, 1, jj, k, 0);
            texel[1] = variant_byte(mirror, 1, jj, k, 0);
            texel[2] = uint8_t(in.block[k] ^ 0x5A ^ j);
        },
        [&](int j, uint8_t* want) {
            uint8_t red[16], green[16];
            for (int k = 0; k < 16; ++k) {
                red[k] = variant_byte(in.block, 1, j, k, 0);
                green[k] = variant_byte(mirror, 1, j, k, 0);
            }
            bcforge::encode_bc4_block(red, want, in.threshold);
            bcforge::encode_bc4_block(green, want + 8, in.threshold);
        });
    return 0;
}
