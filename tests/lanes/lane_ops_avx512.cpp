// The AVX-512 wrapper's operations (built with the AVX-512 kernels' flags only; see lane_ops.h).
#include "encoders/lanes/avx512_lanes.h"
#include "lane_ops_apply.h"

void bcforge_test::run_lane_op_avx512(LaneOp op, LaneArgs& args) { LaneOps<bcforge::Avx512Lanes>::apply(op, args); }
