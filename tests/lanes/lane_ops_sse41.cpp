// The SSE4.1 wrapper's operations (built with -msse4.1 only; see lane_ops.h).
#include "encoders/lanes/simd_lanes.h"
#include "lane_ops_apply.h"

void bcforge_test::run_lane_op_sse41(LaneOp op, LaneArgs& args) { LaneOps<bcforge::Sse41Lanes>::apply(op, args); }
