// BC1 block encoder on any 16 RGB texels and any threshold: color0 >= color1, equal colours
// only with zero indices (never the three-colour palette), and every path gives the same bytes.
#include "encoders/encoders.h"
#include "fuzz_support.h"

using namespace bcforge_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const BlockInput<48> in(data, size);
    uint8_t out[8];
    bcforge::encode_bc1_block(in.block, out, in.threshold);

    const unsigned color0 = out[0] | unsigned(out[1]) << 8, color1 = out[2] | unsigned(out[3]) << 8;
    require(color0 >= color1, "BC1 color0 >= color1");
    if (color0 == color1)
        require((out[4] | out[5] | out[6] | out[7]) == 0, "BC1 equal colours have zero indices");

    check_every_level<3, 8>(
        bcforge::encode_bc1_image, in.threshold,
        [&](int j, int k, uint8_t* texel) {
            for (int c = 0; c < 3; ++c)
                texel[c] = j < kImageBlocks ? variant_byte(in.block, 3, j, k, c) : in.block[3 * k + c];
        },
        [&](int j, uint8_t* want) {
            uint8_t block[48];
            for (int k = 0; k < 16; ++k)
                for (int c = 0; c < 3; ++c) block[3 * k + c] = variant_byte(in.block, 3, j, k, c);
            bcforge::encode_bc1_block(block, want, in.threshold);
        });
    return 0;
}
