/*
 * Tests that Brotli compression round-trips its input, and that decompression refuses any stream
 * that is incomplete or does not yield exactly the expected size.
 */
#include "murvane/brotli.hpp"

#include <gtest/gtest.h>

#include <random>

namespace murvane {
namespace {

std::span<const unsigned char> bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Brotli, RoundTripsTextBinaryAndEmpty) {
  std::string random(100000, '\0');
  // A fixed seed keeps the random data, and so the test, reproducible.
  std::mt19937 generator(7);
  for (char& c : random) c = static_cast<char>(generator());
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "<div class=\"desktop-titlebar\">Murvane</div>\n";
  // Covers empty input, a single byte, repetitive text and incompressible data.
  for (const auto& original : {std::string(), std::string("x"), text, random}) {
    const std::string packed = brotli_compress(bytes(original));
    const auto unpacked = brotli_decompress(bytes(packed), original.size());
    ASSERT_TRUE(unpacked.has_value()) << original.size();
    EXPECT_EQ(*unpacked, original);
  }
  // The repeated markup must shrink to less than a twentieth of its size.
  EXPECT_LT(brotli_compress(bytes(text)).size(), text.size() / 20);
}

TEST(Brotli, RejectsCorruptStreamsAndWrongSizes) {
  const std::string original = "the quick brown fox jumps over the lazy dog";
  const std::string packed = brotli_compress(bytes(original));
  // The expected size must match exactly, so one byte fewer or more fails, as do a truncated
  // stream and bytes that are not Brotli.
  EXPECT_FALSE(brotli_decompress(bytes(packed), original.size() - 1).has_value());
  EXPECT_FALSE(brotli_decompress(bytes(packed), original.size() + 1).has_value());
  EXPECT_FALSE(brotli_decompress(bytes(packed.substr(0, packed.size() / 2)), original.size()));
  EXPECT_FALSE(brotli_decompress(bytes(std::string("not brotli at all")), 17).has_value());
}

}  // namespace
}  // namespace murvane
