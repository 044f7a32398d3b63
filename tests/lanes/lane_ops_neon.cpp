// The NEON wrapper's operations (NEON is part of every AArch64 processor; see lane_ops.h).
#include "encoders/lanes/simd_lanes.h"
#include "lane_ops_apply.h"

void bcforge_test::run_lane_op_neon(LaneOp op, LaneArgs& args) { LaneOps<bcforge::NeonLanes>::apply(op, args); }
