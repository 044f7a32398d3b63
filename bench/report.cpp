/*
 * Turns the measured rows into a markdown table with notes, or into JSON. Both printers take the
 * finished rows as they are and work out each row's ratios on the spot, by searching the whole
 * list for the rows it is compared with. No state is kept between calls, so the order of rows
 * decides the order of output, and a baseline may stand before or after the row that needs it.
 * Failed rows are still shown, but they never serve as a baseline.
 */
#include "report.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

namespace bcforge::bench {
namespace {

// Skips the blanks after the first colon, so "core id : 3" gives "3"; a line without a colon, or
// with only blanks after it, gives an empty string.
std::string value_after_colon(const std::string& line)
{
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    const auto first = line.find_first_not_of(" \t", colon + 1);
    return first == std::string::npos ? std::string() : line.substr(first);
}

// Contents are compared by label alone, so two different contents must not share one.
bool same_group(const Row& a, const Row& b)
{
    return a.format == b.format && a.content.label == b.content.label && a.threads == b.threads;
}

// The scalar row and the fastest peer of a row's group (format, content, threads).
struct Baselines {
    // Zero in any of these fields means that no usable row was found; the printers test for it
    // before they divide.
    double scalar = 0;
    double best_peer = 0;
    double level_below = 0;  // the library's next narrower level, where the run has it
    double copy = 0;  // the memcpy row of the format and thread count, whatever the content
};

// A row can be its own baseline, which is why the scalar row shows 1.00x. For the peers the
// fastest wins; for the other three the last matching row does. Each call walks the whole list, so
// a printer's work grows with the square of the row count.
Baselines baselines_for(const Row& row, const std::vector<Row>& rows)
{
    Baselines b;
    for (const Row& other : rows) {
        if (!other.error.empty())
            continue;
        // Tested ahead of the group check because the content does not matter here; after it, a
        // content without a memcpy row of its own would get no figure.
        if (other.encoder.kind == EncoderKind::copy && other.format == row.format && other.threads == row.threads)
            b.copy = other.mpix_per_second();
        if (!same_group(row, other))
            continue;
        if (other.encoder.scalar_reference)
            b.scalar = other.mpix_per_second();
        if (other.encoder.level_below)
            b.level_below = other.mpix_per_second();
        if (other.encoder.kind == EncoderKind::peer && other.mpix_per_second() > b.best_peer)
            b.best_peer = other.mpix_per_second();
    }
    return b;
}

std::string format_fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Keeps about three significant digits: 250.4 prints as "250", 25.04 as "25.0" and 2.504 as
// "2.50".
std::string format_rate(double mpix)
{
    return format_fixed(mpix, mpix >= 100 ? 0 : mpix >= 10 ? 1 : 2);
}

// The dash covers a missing baseline as well as a row without a measured time, both of which
// arrive as 0. 300 against 120 gives "2.50x".
std::string format_ratio(double num, double den)
{
    return den > 0 && num > 0 ? format_fixed(num / den, 2) + "x" : "-";
}

std::string format_psnr(const Row& row)
{
    if (row.encoder.kind == EncoderKind::copy || row.encoder.kind == EncoderKind::processes)
        return "-";
    if (!row.quality_measured)
        return "-";
    const double psnr = row.squared_error.psnr();
    std::string text = std::isinf(psnr) ? "exact" : format_fixed(psnr, 2);
    // identical_to_scalar starts out true and means something only once the comparison was made,
    // so both flags are tested.
    if (row.checked_against_scalar && !row.identical_to_scalar)
        text += " (differs from scalar!)";
    return text;
}

} // namespace

Machine describe_machine(int all_threads)
{
    Machine m;
    m.all_threads = all_threads;
    // The standard lets this be 0 when the count is not known.
    m.logical_cpus = int(std::thread::hardware_concurrency());
    std::ifstream cpuinfo("/proc/cpuinfo");
    // A set, because hardware threads of one core repeat the same pair, and a pair, because core
    // ids repeat from socket to socket. Two sockets of 8 cores with 2 threads each list 32 entries
    // but leave 16 pairs.
    std::set<std::pair<std::string, std::string>> cores;  // (physical id, core id)
    std::string physical_id;
    // Each logical CPU has its own block of lines, with "physical id" ahead of "core id", so the
    // socket remembered last belongs to the core being added. The model name is taken from the
    // first block that has one.
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0 && m.cpu.empty())
            m.cpu = value_after_colon(line);
        else if (line.rfind("physical id", 0) == 0)
            physical_id = value_after_colon(line);
        else if (line.rfind("core id", 0) == 0)
            cores.emplace(physical_id, value_after_colon(line));
    }
    if (m.cpu.empty())
        m.cpu = "unknown CPU";
    // No core ids are found where the file is absent or does not list them; the logical count then
    // stands in.
    m.physical_cores = cores.empty() ? m.logical_cpus : int(cores.size());
    m.best_level = simd_level_name(best_simd_level());
    return m;
}

void print_table(std::ostream& out, const Machine& machine, const RunSettings& settings,
                 const std::vector<Row>& rows)
{
    out << "Machine: " << machine.cpu << ", " << machine.physical_cores << " cores, "
        << machine.logical_cpus << " logical CPUs; all-threads rows use " << machine.all_threads
        << " OpenMP threads; library best path: " << machine.best_level << "\n";
    out << "MPix/s: median of " << settings.repetitions << " repetition(s) of at least "
        << settings.min_time << " s, wall clock" << (settings.quick ? " (quick run: small images)" : "")
        << ". Ratios compare rows of the same format, content and threads. PSNR over every texel of the"
           " content: RGB for BC1, RG for BC5, RGBA for BC7.\n\n";
    out << "| format | encoder | content | threads | MPix/s | vs scalar | vs best peer | PSNR (dB) |\n";
    out << "|---|---|---|---:|---:|---:|---:|---:|\n";
    for (const Row& row : rows) {
        const Baselines b = baselines_for(row, rows);
        out << "| " << format_label(row.format) << " | " << row.encoder.name << " | " << row.content.label << " | "
            << row.threads << " | ";
        // The first four cells are already written, so the error text takes the MPix/s cell and
        // three dashes fill the rest, keeping eight columns.
        if (!row.error.empty()) {
            out << "failed: " << row.error << " | - | - | - |\n";
            continue;
        }
        // The copy is a bound, not a competitor: the note below the table relates it.
        const bool copy = row.encoder.kind == EncoderKind::copy || row.encoder.kind == EncoderKind::processes;
        out << format_rate(row.mpix_per_second()) << " | " << (copy ? "-" : format_ratio(row.mpix_per_second(), b.scalar))
            << " | " << (copy ? "-" : format_ratio(row.mpix_per_second(), b.best_peer)) << " | " << format_psnr(row)
            << " |\n";
    }

    // How close the widest path gets to copying the image (BC1 aims at half of it), and how
    // much of the machine the library's all-threads call uses: its share of as many
    // single-thread processes as it has threads (BC5 and BC7 aim at 90%).
    bool first_note = true;
    for (const Row& machine_row : rows) {
        if (machine_row.encoder.kind != EncoderKind::processes || !machine_row.error.empty())
            continue;
        for (const Row& row : rows) {
            // Leaves only the library's best-level rows of the same format, content and threads.
            // The rate test guards the division below: 450 MPix/s in one call against 500 from the
            // processes prints "90%".
            if (row.encoder.kind != EncoderKind::library || row.encoder.scalar_reference || row.encoder.level_below ||
                !same_group(row, machine_row) || !row.error.empty() || machine_row.mpix_per_second() <= 0)
                continue;
            // The blank line before the first note ends the markdown table; the flag is shared by
            // all three kinds of note, so whichever comes first writes it. The two spaces at the
            // end of each note force a line break.
            out << (first_note ? "\n" : "") << format_label(row.format) << ", " << row.encoder.name << " on "
                << row.content.label << ", " << row.threads << " threads in one call: "
                << format_fixed(100 * row.mpix_per_second() / machine_row.mpix_per_second(), 0) << "% of "
                << machine_row.threads << " single-thread processes (" << format_rate(machine_row.mpix_per_second())
                << " MPix/s)  \n";
            first_note = false;
        }
    }
    // The best level against the next narrower one, content by content of the same run.
    for (BlockFormat format : {BlockFormat::bc1, BlockFormat::bc5, BlockFormat::bc7}) {
        std::string encoder, below, line;
        for (const Row& row : rows) {
            if (row.format != format || !row.error.empty())
                continue;
            // Recorded before the filter below drops these rows, and read only after the loop, so
            // the narrower level may come anywhere in the list.
            if (row.encoder.level_below)
                below = row.encoder.name;
            if (row.encoder.kind != EncoderKind::library || row.encoder.scalar_reference || row.encoder.level_below)
                continue;
            const Baselines b = baselines_for(row, rows);
            if (b.level_below > 0) {
                line += (line.empty() ? "" : ", ") + row.content.label + " (" + std::to_string(row.threads) + ") " +
                        format_ratio(row.mpix_per_second(), b.level_below);
                encoder = row.encoder.name;
            }
        }
        if (line.empty())
            continue;
        out << (first_note ? "\n" : "") << format_label(format) << ", " << encoder << " against " << below
            << " (threads): " << line << "  \n";
        first_note = false;
    }
    for (BlockFormat format : {BlockFormat::bc1, BlockFormat::bc5, BlockFormat::bc7}) {
        std::string encoder, line;
        for (const Row& row : rows) {
            // Mip chain contents are left out of the memcpy comparison, since the copy baseline is
            // matched without regard to content.
            if (row.format != format || row.encoder.kind != EncoderKind::library || row.encoder.scalar_reference ||
                row.encoder.level_below || row.content.mip_chain)
                continue;
            const Baselines b = baselines_for(row, rows);
            if (b.copy > 0 && row.error.empty()) {
                line += (line.empty() ? "" : ", ") + row.content.label + " " + format_ratio(row.mpix_per_second(), b.copy);
                encoder = row.encoder.name;
            }
        }
        if (line.empty())
            continue;
        out << (first_note ? "\n" : "") << format_label(format) << ", " << encoder << " against memcpy on "
            << machine.all_threads << " threads: " << line << "  \n";
        first_note = false;
    }
}

// Gives the figures unrounded, with keys in the order they are set here, which ordered_json
// preserves.
std::string results_json(const Machine& machine, const RunSettings& settings, const std::vector<Row>& rows)
{
    using nlohmann::ordered_json;
    ordered_json doc;
    doc["machine"] = {{"cpu", machine.cpu},
                      {"physical_cores", machine.physical_cores},
                      {"logical_cpus", machine.logical_cpus},
                      {"all_threads", machine.all_threads},
                      {"best_simd_level", machine.best_level}};
    doc["settings"] = {{"quick", settings.quick},
                       {"repetitions", settings.repetitions},
                       {"min_time_s", settings.min_time},
                       {"figure", "median seconds per iteration over the repetitions"}};
    ordered_json list = ordered_json::array();
    for (const Row& row : rows) {
        const Baselines b = baselines_for(row, rows);
        ordered_json r;
        r["format"] = format_label(row.format);
        r["encoder"] = row.encoder.name;
        r["kind"] = row.encoder.kind == EncoderKind::library   ? "library"
                    : row.encoder.kind == EncoderKind::peer      ? "peer"
                    : row.encoder.kind == EncoderKind::processes ? "processes"
                                                                 : "copy";
        r["content"] = row.content.label;
        r["threads"] = row.threads;
        r["pixels_per_iteration"] = row.pixels;
        // A failed row ends here with its error and no timing keys, so a reader must look for
        // "error" first.
        if (!row.error.empty()) {
            r["error"] = row.error;
            list.push_back(r);
            continue;
        }
        r["repetitions"] = row.repetitions;
        r["iterations_per_repetition"] = row.iterations;
        r["median_seconds"] = row.median_seconds;
        r["best_seconds"] = row.best_seconds;
        r["mpix_per_s"] = row.mpix_per_second();
        r["best_mpix_per_s"] = row.best_mpix_per_second();
        // An empty ordered_json is null, so both ratio keys are present in every successful row
        // even without a baseline. The level and memcpy ratios below are left out instead. Unlike
        // the table, copy and processes rows get their ratios here too.
        r["ratio_to_scalar"] = b.scalar > 0 ? ordered_json(row.mpix_per_second() / b.scalar) : ordered_json();
        r["ratio_to_best_peer"] = b.best_peer > 0 ? ordered_json(row.mpix_per_second() / b.best_peer) : ordered_json();
        if (row.encoder.level_below)
            r["level_below"] = true;
        else if (b.level_below > 0 && row.encoder.kind == EncoderKind::library && !row.encoder.scalar_reference)
            r["ratio_to_level_below"] = row.mpix_per_second() / b.level_below;
        if (b.copy > 0)
            r["ratio_to_memcpy"] = row.mpix_per_second() / b.copy;
        if (row.quality_measured) {
            const double psnr = row.squared_error.psnr();
            // JSON has no infinity, so a lossless result is written as null, and "exact" tells it
            // apart.
            r["psnr_db"] = std::isinf(psnr) ? ordered_json() : ordered_json(psnr);
            r["exact"] = std::isinf(psnr);
            // With the sum and the sample count a reader can pool several rows into one PSNR,
            // which averaging decibels would not give.
            r["squared_error"] = row.squared_error.sum;
            r["samples"] = row.squared_error.samples;
        }
        if (row.checked_against_scalar)
            r["identical_to_scalar"] = row.identical_to_scalar;
        list.push_back(r);
    }
    doc["rows"] = list;
    // dump throws on strings that are not valid UTF-8, so labels, names and error texts must be.
    return doc.dump(2) + "\n";
}

} // namespace bcforge::bench
