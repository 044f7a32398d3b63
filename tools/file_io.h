// Whole-file reads and all-or-nothing writes for the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

// Reads the whole file; on failure error says why (missing, unreadable, a directory).
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// Writes bytes to a temporary file beside path, then renames it over path, so that a failed
// or interrupted write never leaves a partial file under the final name.
bool write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace bcforge::tools
