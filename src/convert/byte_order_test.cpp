/*
 * Checks that hexadecimal and binary texts come out with the low byte first.
 */
#include "convert/byte_order.h"

#include <gtest/gtest.h>

TEST(ByteOrder, HexLowByteFirst) {
  EXPECT_EQ(HexToIntelOrder("1234"), "34 12");
  EXPECT_EQ(HexToIntelOrder("ABC"), "BC 0A");
  EXPECT_EQ(HexToIntelOrder("100"), "00 01");
  EXPECT_EQ(HexToIntelOrder("F"), "0F");
  EXPECT_EQ(HexToIntelOrder("FF"), "FF");
  // Four digits are a word even when the high byte is zero, so the bytes are swapped.
  EXPECT_EQ(HexToIntelOrder("00FF"), "FF 00");
}

TEST(ByteOrder, BinaryLowByteFirst) {
  EXPECT_EQ(BinaryToIntelOrder("101"), "00000101");
  EXPECT_EQ(BinaryToIntelOrder(""), "00000000");
  EXPECT_EQ(BinaryToIntelOrder("11111111"), "11111111");
  EXPECT_EQ(BinaryToIntelOrder("100000000"), "00000000 00000001");
  EXPECT_EQ(BinaryToIntelOrder("1111111100000000"), "00000000 11111111");
  // Twelve digits are padded to sixteen before the halves change places.
  EXPECT_EQ(BinaryToIntelOrder("000110100011"), "10100011 00000001");
}
