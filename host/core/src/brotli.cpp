/*
 * Wraps the one-shot Brotli encoder and decoder: compression uses the highest quality, and
 * decompression is checked against a known original size.
 */
#include "murvane/brotli.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <stdexcept>

namespace murvane {

std::string brotli_compress(std::span<const unsigned char> input) {
  // The encoder's worst-case bound gives the one-shot call enough room for any input of this size.
  std::string output(BrotliEncoderMaxCompressedSize(input.size()), '\0');
  if (output.empty()) output.resize(16);  // the bound is 0 only for overflowing sizes
  std::size_t output_size = output.size();
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            input.size(), input.data(), &output_size,
                            reinterpret_cast<std::uint8_t*>(output.data())) != BROTLI_TRUE) {
    throw std::runtime_error("brotli compression failed");
  }
  // The encoder has replaced output_size with the real compressed length.
  output.resize(output_size);
  return output;
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> input,
                                             std::size_t original_size) {
  // One spare byte lets a stream that is longer than announced be detected.
  std::string output(original_size + 1, '\0');
  std::size_t output_size = output.size();
  // With original_size 100 the buffer holds 101 bytes. A stream that decodes to more than 101
  // bytes does not fit, so the call fails. Exactly 101 or only 99 bytes give output_size != 100,
  // and nullopt is returned.
  if (BrotliDecoderDecompress(input.size(), input.data(), &output_size,
                              reinterpret_cast<std::uint8_t*>(output.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      output_size != original_size) {
    return std::nullopt;
  }
  output.resize(output_size);
  return output;
}

}  // namespace murvane
