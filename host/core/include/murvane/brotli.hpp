#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace murvane {

// Compresses with the best ratio; the assets are compressed once at build time.
std::string brotli_compress(std::span<const unsigned char> input);

// Decompresses a stream whose original size is known; null when the stream is
// corrupt or does not decode to exactly `original_size` bytes.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> input,
                                             std::size_t original_size);

}  // namespace murvane
