// The SIMD128 wrapper's operations (built with -msimd128, as the WebAssembly kernels are; see
// lane_ops.h).
#include "encoders/lanes/simd_lanes.h"
#include "lane_ops_apply.h"

void bcforge_test::run_lane_op_simd128(LaneOp op, LaneArgs& args)
{
    LaneOps<bcforge::Simd128Lanes>::apply(op, args);
}
