// The sound listener on the renderer's cameras: a sound placed along a
// camera's right is heard on the right, on the deterministic back end and
// through OpenAL Soft's wave-file writer (the program's real output path).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "device/sound/sound_manager.h"
#include "io/buffer_stream.h"
#include "platform/little_endian.h"
#include "platform/sound/sound_library.h"
#include "platform/sound/tests/wav_fixture.h"
#include "platform/sound/wav_file.h"
#include "render/camera.h"
#include "testsupport/core/state_guards.h"

namespace {

namespace Al = Platform::Sound;
using Device::Sound::eBuffer;
using Device::Sound::eVoice;
using Device::Sound::Manager;

constexpr float kListenerDegrees = 3.14159265358979f / 180.0f;

struct eSides {
  double left = 0.0;
  double right = 0.0;
};

eSides SideRms(const int16_t* stereo, size_t frames) {
  eSides sum;
  for (size_t i = 0; i < frames; ++i) {
    sum.left += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
    sum.right += static_cast<double>(stereo[2 * i + 1]) * stereo[2 * i + 1];
  }
  const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
  return {std::sqrt(sum.left / n), std::sqrt(sum.right / n)};
}

struct eListenerView {
  float viewAngle;  // degrees
  float yaw;        // degrees
};

// The perspective camera (which the sound manager reads through the
// devices' camera entry) looking at a point off the origin; put back after.
class CameraListener : public testing::Test {
 protected:
  void SetUp() override {
    saved_.Assign(eCamera::Perspective());
    Core::FindVariable("snd_disable")->SetInt(0);
  }
  void TearDown() override {
    Manager().Shutdown();
    Al::UseOutputFactory(nullptr);
    eCamera::Perspective().Assign(saved_);
  }

  static eCamera& Aim(const eListenerView& view) {
    eCamera& camera = eCamera::Perspective();
    camera.SetLocked(true);
    camera.SetPosition(Vec3(300.0f, -200.0f, 0.0f));
    camera.SetDistance(1000.0f);
    camera.SetViewAngle(view.viewAngle * kListenerDegrees);
    camera.SetYawAngle(view.yaw * kListenerDegrees);
    camera.SetLocked(false);
    camera.Update();
    return camera;
  }

  // A looping tone 100 world units along the camera's right of the
  // listener, well inside its minimum distance of 200.
  eVoice& ToneOnTheRight(const eCamera& camera) {
    std::string image = SoundTests::MakeWav(SoundTests::Sine(4410, 44100), 44100, 1);
    loaded_ = tRef<eBuffer>(new eBuffer(), kAdoptRef);
    IO::eBufferStream stream(image.data(), static_cast<int32_t>(image.size()));
    loaded_->LoadBinary(stream);
    eVoice& voice = *Manager().FindVoice(Manager().AllocateVoice());
    voice.CopyFrom(*loaded_, 0);
    voice.SetDistances(200.0f, 0.0f);
    Vec3 at;
    at.SetAddScaled(Manager().ListenerPosition(), camera.GetRight(), 100.0f);
    voice.SetPosition(at);
    voice.Start(true);
    return voice;
  }

  eCamera saved_;
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
  tRef<eBuffer> loaded_;
};

const eListenerView kListenerViews[] = {{35.0f, 0.0f}, {35.0f, 90.0f}, {20.0f, 200.0f}, {0.0f, 315.0f}, {90.0f, 30.0f}};

TEST_F(CameraListener, ASoundAlongTheCamerasRightIsHeardOnTheRight) {
  Al::UseDeterministicOutput();
  Manager().Init();
  ASSERT_NE(Device::Sound::GetDriver(), nullptr);
  for (const eListenerView& view : kListenerViews) {
    eCamera& camera = Aim(view);
    Manager().SetCamera(&camera);
    eVoice& voice = ToneOnTheRight(camera);
    const std::vector<int16_t> out = Al::DeterministicRender(4410);
    const eSides loudness = SideRms(out.data(), out.size() / 2);
    EXPECT_GT(loudness.right, 1000.0) << "view angle " << view.viewAngle << ", yaw " << view.yaw;
    EXPECT_LT(loudness.left, 1.0) << "view angle " << view.viewAngle << ", yaw " << view.yaw;
    Manager().ReleaseVoice(voice);
  }
}

// OpenAL Soft is told (by a configuration file of its own) to write what it
// plays into a wave file instead of a device; the file is read back.
TEST_F(CameraListener, ASoundAlongTheCamerasRightIsHeardOnTheRightThroughOpenAl) {
  if (!Al::HasOpenAl()) GTEST_SKIP() << "built without OpenAL";
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("kestrand_listener_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string wave = (folder / "out.wav").string();
  const std::string config = (folder / "alsoft.conf").string();
  std::ofstream(config) << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\nhrtf=false\n"
                        << "[wave]\nfile=" << wave << "\n";
  // Read when OpenAL Soft starts, which is at the first driver open of this
  // process: no test before this one opens one.
  ::setenv("ALSOFT_CONF", config.c_str(), 1);
  Al::UseOutputFactory(&Al::MakeOpenAlOutput);
  Manager().Init();
  ASSERT_NE(Device::Sound::GetDriver(), nullptr);
  eCamera& camera = Aim({35.0f, 120.0f});
  Manager().SetCamera(&camera);
  (void)ToneOnTheRight(camera);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Manager().Shutdown();  // closes the device, which completes the file

  std::ifstream in(wave, std::ios::binary);
  ASSERT_TRUE(in) << "OpenAL Soft wrote no " << wave;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Al::eWavLayout layout;
  std::string error;
  ASSERT_TRUE(Al::ReadWavLayout(bytes.data(), bytes.size(), layout, error)) << error;
  ASSERT_EQ(layout.channels, 2);
  ASSERT_EQ(layout.bits, 16);
  std::vector<int16_t> frames(static_cast<size_t>(layout.Frames()) * 2);
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i] = static_cast<int16_t>(
        Platform::LoadLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + layout.dataOffset + 2 * i));
  }
  const eSides loudness = SideRms(frames.data(), layout.Frames());
  EXPECT_GT(layout.Frames(), 44100u / 4) << "a quarter of a second at least";
  EXPECT_GT(loudness.right, 500.0);
  EXPECT_LT(loudness.left, loudness.right * 0.02);
  std::filesystem::remove_all(folder);
}

}  // namespace
