/*
 * Calls the reference host through the same record and service tables that a filter receives, then
 * reads back what it noted. The tests cover declared parameters, texts and pictures shown to the
 * user, cancelling, and work images with their blur. A host with checks also logs misuse as
 * violations, while one without refuses the same reads silently. Several tests inject a failure or
 * a cancel first, because the host applies it to the calls that follow.
 */
#include "host/reference_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/host_image.h"
#include "platform/bitmap_object.h"
#include "tests/support/test_host.h"
#include "tests/support/test_images.h"

namespace {

using ipm::host::Checking;
using ipm::host::Host;
using ipm::host::HostImage;
using ipmtest::TestHost;

class ParameterStoreTest : public ::testing::Test {
 protected:
  int32_t Get(const char* name, int32_t* value) {
    return services->GetParameter(host.Record(), name, value);
  }
  int32_t GetColor(const char* name, double* rgb) {
    return services->GetColorParameter(host.Record(), name, rgb);
  }

  // Declared before `services`, which is initialised from this host's record; members are set up
  // in the order they are declared.
  TestHost host;
  const ipmParameterServices* services = host.Record()->parameters;
};

TEST_F(ParameterStoreTest, DeclarationsAreRecordedInOrder) {
  const double gold[3] = {1.0, 0.75, 0.25};
  services->SetParameterDefault(host.Record(), "slider1val", 25);
  services->SetColorParameterDefault(host.Record(), "advancedColor1", gold);
  services->SetParameterDefault(host.Record(), "popup", 2);
  const auto declared = host.Declarations();
  ASSERT_EQ(declared.size(), 3u);
  EXPECT_EQ(declared[0].name, "slider1val");
  EXPECT_EQ(declared[0].value, 25);
  EXPECT_EQ(declared[1].name, "advancedColor1");
  EXPECT_TRUE(declared[1].isColor);
  EXPECT_EQ(declared[1].color.green, 0.75);
  EXPECT_EQ(declared[2].name, "popup");
}

TEST_F(ParameterStoreTest, ReadsGiveTheSetValueElseTheDefault) {
  const double white[3] = {1.0, 1.0, 1.0};
  services->SetParameterDefault(host.Record(), "slider1val", 25);
  services->SetParameterDefault(host.Record(), "slider2val", -10);
  services->SetColorParameterDefault(host.Record(), "advancedColor1", white);
  // Sets values on top of declared defaults. slider1val gets none, so its read has to fall back to
  // 25.
  host.SetValue("slider2val", 40);
  host.SetColor("advancedColor1", 0.5, 0.25, 0.0);

  int32_t value = 0;
  EXPECT_EQ(Get("slider1val", &value), 0);
  EXPECT_EQ(value, 25);
  EXPECT_EQ(Get("slider2val", &value), 0);
  EXPECT_EQ(value, 40);
  double rgb[3] = {};
  EXPECT_EQ(GetColor("advancedColor1", rgb), 0);
  EXPECT_EQ(rgb[0], 0.5);
  EXPECT_EQ(rgb[1], 0.25);
  EXPECT_EQ(rgb[2], 0.0);
  // Reads are logged in the order they were made, numbers and colours in one list.
  EXPECT_EQ(host.Reads(), (std::vector<std::string>{"slider1val", "slider2val", "advancedColor1"}));
  EXPECT_EQ(host.Violations().Size(), 0u);
}

TEST_F(ParameterStoreTest, InjectedFailureAnswersItsCodeAndLeavesTheTargetAlone) {
  services->SetParameterDefault(host.Record(), "popup", 3);
  // The code given here becomes the answer to later reads of this control, and 0 lifts the failure
  // again.
  host.FailParameter("popup", 7);
  // A value that is neither the default nor the code, so a write to the target during the failed
  // read would show.
  int32_t value = -1;
  EXPECT_EQ(Get("popup", &value), 7);
  EXPECT_EQ(value, -1);
  host.FailParameter("popup", 0);
  EXPECT_EQ(Get("popup", &value), 0);
  EXPECT_EQ(value, 3);
}

TEST_F(ParameterStoreTest, ReadsOfUndeclaredOrMistypedControlsAreViolations) {
  const double grey[3] = {0.5, 0.5, 0.5};
  services->SetParameterDefault(host.Record(), "slider1val", 1);
  services->SetColorParameterDefault(host.Record(), "advancedColor1", grey);
  host.SetValue("slider9val", 5);  // a value alone does not declare a control
  int32_t value = 0;
  double rgb[3] = {};
  EXPECT_EQ(Get("slider9val", &value), ipm::host::kUndeclaredParameter);
  // Declared, but as a colour: a read of the wrong kind is answered like a read of an unknown
  // control.
  EXPECT_EQ(Get("advancedColor1", &value), ipm::host::kUndeclaredParameter);
  EXPECT_EQ(GetColor("slider1val", rgb), ipm::host::kUndeclaredParameter);
  EXPECT_EQ(host.Violations().Size(), 3u);
}

// A host without checks answers the same, and keeps no log that grows.
TEST(ParameterStore, WithoutChecksRefusesTheSameReadsAndLogsNothing) {
  // Built without asking for checking, unlike the hosts in the tests around it.
  Host host;
  host.Record()->parameters->SetParameterDefault(host.Record(), "slider1val", 1);
  int32_t value = 0;
  EXPECT_EQ(host.Record()->parameters->GetParameter(host.Record(), "slider9val", &value),
            ipm::host::kUndeclaredParameter);
  EXPECT_EQ(host.Violations().Size(), 0u);
}

TEST(ShownRecords, TextsLabelsAndHistogramsAreCopied) {
  Host host(Checking::kOn);
  const ipmParameterServices* s = host.Record()->parameters;
  char buffer[8] = "12.5%";
  s->SetText(host.Record(), "RedIntegral", buffer);
  buffer[0] = 'X';  // the filter reuses its buffer
  s->SetText(host.Record(), "GreenIntegral", "0.0%");

  const uint8_t rgb[2 * 1 * 3] = {1, 2, 3, 4, 5, 6};
  ipm::platform::BitmapObject bitmap{ipm::platform::kBitmapMagic, 2, 1, 24, rgb, 0};
  s->SetImageLabel(host.Record(), "oruvtplogo", &bitmap);
  // A null handle is a legal way to show no picture: it is recorded as such and adds no violation.
  s->SetImageLabel(host.Record(), "popupa1", nullptr);

  double combined[256] = {}, red[256] = {}, green[256] = {}, blue[256] = {};
  // Single marked entries in two different arrays show that each array reaches its own field of
  // the record.
  combined[255] = 42;
  red[252] = 0.9375;
  ipmHistogram histogram{0, 0, combined, red, green, blue, nullptr};
  s->SetHistogram(host.Record(), "AdvancedHistogram", &histogram);

  EXPECT_EQ(host.LastText("RedIntegral"), "12.5%");
  EXPECT_EQ(host.LastText("GreenIntegral"), "0.0%");
  s->SetText(host.Record(), "GreenIntegral", "1.0%");  // the last of a name is kept
  EXPECT_EQ(host.LastText("GreenIntegral"), "1.0%");

  const auto logo = host.LastImageLabel("oruvtplogo");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width, 2);
  EXPECT_EQ(logo->height, 1);
  // The six bytes are 2 pixels by 1 row by 3 channels, compared in the order they were handed
  // over.
  EXPECT_EQ(logo->rgb, std::vector<uint8_t>(rgb, rgb + 6));
  EXPECT_TRUE(host.LastImageLabel("popupa1")->nullHandle);

  const auto shown = host.LastHistogram("AdvancedHistogram");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->combined[255], 42);
  EXPECT_EQ(shown->red[252], 0.9375);
  EXPECT_EQ(host.Violations().Size(), 0u);
}

TEST(ShownRecords, ABitmapHandleThatIsNoBitmapIsAViolation) {
  Host host(Checking::kOn);
  // The first field is 0 and not kBitmapMagic, which is how the host can tell that the handle is
  // no bitmap.
  ipm::platform::BitmapObject dead{0, 2, 2, 24, nullptr, 0};
  host.Record()->parameters->SetImageLabel(host.Record(), "popupa1", &dead);
  EXPECT_EQ(host.Violations().Size(), 1u);
}

uint8_t AskCancelled(Host& host) { return host.Record()->IsCancelled(host.Record()); }

TEST(Cancel, AtCallNAnswersFromTheNthCallOn) {
  TestHost host;
  // The number counts the calls still answered with no: two zeros, then a cancel from the third
  // call on.
  host.CancelAtCall(2);
  EXPECT_FALSE(host.CancelRequested());
  EXPECT_EQ(AskCancelled(host), 0);
  EXPECT_EQ(AskCancelled(host), 0);
  // Two calls have been used up, so the next would be cancelled. Asking this way does not count as
  // a call, as the total of 4 below shows.
  EXPECT_TRUE(host.CancelRequested());
  EXPECT_NE(AskCancelled(host), 0);
  EXPECT_NE(AskCancelled(host), 0);
  EXPECT_EQ(host.CancelQueries(), 4);
  host.ClearCancel();
  EXPECT_EQ(AskCancelled(host), 0);
  host.CancelAtCall(1);  // counted from the moment it is armed
  EXPECT_EQ(AskCancelled(host), 0);
  EXPECT_NE(AskCancelled(host), 0);
}

TEST(Cancel, FlagAndStop) {
  Host host;
  std::atomic<bool> interrupted{false};
  host.SetCancelFlag(&interrupted);
  EXPECT_EQ(AskCancelled(host), 0);
  interrupted = true;
  EXPECT_NE(AskCancelled(host), 0);
  // Also detaches the flag: `interrupted` is still true, yet the answer returns to 0.
  host.ClearCancel();
  EXPECT_EQ(AskCancelled(host), 0);
  host.Stop();
  EXPECT_NE(AskCancelled(host), 0);
  host.ClearCancel();
  EXPECT_EQ(AskCancelled(host), 0);
}

TEST(Cancel, CountsEveryCallFromManyThreads) {
  // Four threads of 500 calls make 2000. The first 1000 are let through and the other 1000
  // cancelled, and a lost or doubled count would change either number.
  TestHost host;
  host.CancelAtCall(1000);
  std::atomic<int> cancelled{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) cancelled += AskCancelled(host) != 0;
    });
  }
  // Both totals are final only once all threads have ended.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(host.CancelQueries(), 2000);
  EXPECT_EQ(cancelled, 1000);
}

class ImageServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = ipmtest::NewImage(24, 16, 12);
    source->Fill(100);
    source->BindHost(&host);
  }
  ipmImage* Create(const ipmRect& rect) { return images->CreateImage(source->Record(), &rect); }

  // Declared before `source`, which is bound to it, so that the image is destroyed first and the
  // host outlives it.
  TestHost host;
  const ipmImageServices* images = host.Record()->images;
  std::unique_ptr<HostImage> source;
};

TEST_F(ImageServicesTest, WorkImageImitatesTheSourceAndIsCountedUntilReleased) {
  const ipmRect rect{4, 3, 6, 5};
  ipmImage* work = Create(rect);
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->pixelType, 24);
  EXPECT_EQ(work->width, 16);
  EXPECT_EQ(work->height, 12);
  EXPECT_EQ(host.LiveWorkImages(), 1);
  // The source is a uniform 100, and blurring a uniform picture changes nothing, so the result can
  // be compared exactly whatever the radius.
  EXPECT_EQ(images->BlurImage(source->Record(), work, 20.0, &rect), 0);
  EXPECT_EQ(HostImage::FromRecord(work)->Sample(5, 4, 1), 100);
  ASSERT_EQ(host.BlurCalls().size(), 1u);
  EXPECT_EQ(host.BlurCalls()[0].radius, 20.0);
  EXPECT_EQ(images->ReleaseImage(work), 0);
  EXPECT_EQ(host.LiveWorkImages(), 0);
  EXPECT_EQ(host.Violations().Size(), 0u);
}

TEST_F(ImageServicesTest, ReleasingTwiceOrReleasingTheSourceIsAViolation) {
  const ipmRect rect{0, 0, 4, 4};
  ipmImage* work = Create(rect);
  // After its release a record no longer leads to a host, so the second release is logged in the
  // shared list. The source is still bound, so releasing it is charged to this host.
  const size_t unbound = ipm::host::UnboundViolations().Size();
  images->ReleaseImage(work);
  EXPECT_NE(images->ReleaseImage(work), 0);
  EXPECT_EQ(ipm::host::UnboundViolations().Size(), unbound + 1) << "a released record is unknown";
  EXPECT_NE(images->ReleaseImage(source->Record()), 0);
  EXPECT_EQ(host.Violations().Size(), 1u);
}

TEST_F(ImageServicesTest, WorkImageFillReplacesTheBlur) {
  host.SetWorkImageFill(uint16_t(7));
  const ipmRect rect{2, 2, 3, 3};
  ipmImage* work = Create(rect);
  EXPECT_EQ(images->BlurImage(source->Record(), work, 20.0, &rect), 0);
  // Pixel (4, 4) is the last of the rectangle, and it holds the fill of 7 instead of the source's
  // 100.
  for (int p = 0; p < 3; ++p) EXPECT_EQ(HostImage::FromRecord(work)->Sample(4, 4, p), 7);
  images->ReleaseImage(work);
}

TEST_F(ImageServicesTest, InjectedFaults) {
  const ipmRect rect{0, 0, 4, 4};
  ipmImage* work = Create(rect);
  // The blur answers this code, and the work image still has to be released by the caller.
  host.FailBlur(5);
  EXPECT_EQ(images->BlurImage(source->Record(), work, 1.0, &rect), 5);
  images->ReleaseImage(work);
  host.FailCreateImage(true);
  EXPECT_EQ(Create(rect), nullptr);
  // Both attempts are logged, the one that succeeded and the one made to fail.
  EXPECT_EQ(host.CreateImageCalls().size(), 2u);
}

}  // namespace
