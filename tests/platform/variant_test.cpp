/*
 * Checks how Variant records the kind of each constructed value and turns it into a double, and
 * that two copies of an array-holding Variant stay independent once either one is written through
 * mutable_array.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

TEST(Variant, KindsAndValues) {
    EXPECT_TRUE(Variant().is_empty());
    EXPECT_TRUE(Variant::null().is_null());
    EXPECT_EQ(Variant(std::int16_t{3}).kind(), Variant::Kind::Int16);
    EXPECT_EQ(Variant(5).kind(), Variant::Kind::Int32);
    EXPECT_EQ(Variant(2.5).to_double(), 2.5);
    EXPECT_EQ(Variant(u"abc").string(), u"abc");  // a literal is a string, not a Boolean
    EXPECT_EQ(Variant(true).to_double(), 1.0);
    // currency_scaled takes ten-thousandths, so 12345 reads back as 1.2345.
    EXPECT_EQ(Variant::currency_scaled(12345).to_double(), 1.2345);
    EXPECT_EQ(Variant::date_time(45000.5).kind(), Variant::Kind::DateTime);
    EXPECT_TRUE(Variant(1.0).is_number());
    EXPECT_FALSE(Variant::date_time(1.0).is_number());
    // Equal numbers of different kinds compare unequal.
    EXPECT_NE(Variant(1.0), Variant(1));
}

TEST(Variant, ArraysCopyOnWrite) {
    Variant a(VariantArray(0, 2, 0, 3));
    a.mutable_array().at(1, 2) = Variant(7.0);
    Variant b = a;
    b.mutable_array().at(0, 0) = Variant(u"x");
    EXPECT_EQ(a.array().at(0, 0), Variant());
    EXPECT_EQ(b.array().at(1, 2), Variant(7.0));
    EXPECT_EQ(b.array().dimensions(), 2);
    EXPECT_EQ(b.array().high(1), 2);
}
