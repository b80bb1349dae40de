// The tests make and inspect pictures with libvips, which starts once.
#include <gtest/gtest.h>
#include <vips/vips8>

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  vips_shutdown();
  return result;
}
