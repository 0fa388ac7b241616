/*
 * Pins sha256_hex to fixed digests, so a change in digit case, nibble order or length fails.
 */
#include "tavo_base/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavo_base {
namespace {

TEST(Sha256, LowerCaseHexOfKnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 1,000,000 bytes fill exactly 15,625 blocks of 64, so the padding takes a block of its own.
  EXPECT_EQ(sha256_hex(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace tavo_base
