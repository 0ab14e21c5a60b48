#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace murvane {

// An archive that is corrupt, truncated or holds something it may not.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ArchiveLimits {
  std::uint64_t max_file_bytes = 512ull << 20;
  std::uint64_t max_total_bytes = 2ull << 30;
  std::uint64_t max_entries = 100000;  // headers, extended ones included
};

struct ArchiveSummary {
  std::uint64_t files = 0;
  std::uint64_t directories = 0;
  std::uint64_t bytes = 0;
};

// Unpacks a gzip-compressed tar archive (ustar, GNU or pax) into `target`,
// which must not exist yet and is created. Only regular files and directories
// are accepted, at paths that stay inside `target`; links, devices, FIFOs,
// sparse files and anything beyond `limits` are refused. Files keep their
// execute bits, nothing else of their mode. On any failure `target` is removed
// again and ArchiveError is thrown; nothing is ever written outside it.
ArchiveSummary extract_tar_gz(const std::filesystem::path& archive,
                              const std::filesystem::path& target,
                              const ArchiveLimits& limits = {});

}  // namespace murvane
