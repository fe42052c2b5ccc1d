TEST(Placeholder, Empty) {}
