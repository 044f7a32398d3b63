// The results: one markdown table (with the machine above it) and the same figures as JSON.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "rows.h"

namespace bcforge::bench {

struct Machine {
    std::string cpu;        // model name from /proc/cpuinfo
    int logical_cpus = 0;
    int physical_cores = 0;
    int all_threads = 0;    // the OpenMP team of the all-threads rows
    std::string best_level;
};

Machine describe_machine(int all_threads);

struct RunSettings {
    bool quick = false;
    int repetitions = 0;
    double min_time = 0;    // seconds per repetition, at least
};

void print_table(std::ostream& out, const Machine& machine, const RunSettings& settings,
                 const std::vector<Row>& rows);

std::string results_json(const Machine& machine, const RunSettings& settings, const std::vector<Row>& rows);

} // namespace bcforge::bench
