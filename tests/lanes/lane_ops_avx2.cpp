// The AVX2 wrapper's operations (built with the AVX2 kernels' flags only; see lane_ops.h).
#include "encoders/lanes/simd_lanes.h"
#include "lane_ops_apply.h"

void bcforge_test::run_lane_op_avx2(LaneOp op, LaneArgs& args) { LaneOps<bcforge::Avx2Lanes>::apply(op, args); }
