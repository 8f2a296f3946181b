/*
 * Checks the built-in sounds as raw bytes, then the ways of playing them. Four names are looked up
 * and their wave headers read field by field, and a fifth must not be found. Playing is tried
 * without a device and with a listener in its place. The listener is global state, so the test
 * that sets it also takes it away again.
 */
#include "platform/sound/sound.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

uint32_t Little32(const unsigned char *p) {
  // The top byte is cast before its shift because 0x80 or more moved up 24 bits does not fit a
  // signed int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(Sounds, EachIsAWholeEightBitMonoPcmWaveFile) {
  for (const char *name : {"WANTME", "QUACK", "BEBACK", "THUNDER"}) {
    size_t size = 0;
    const unsigned char *wave = FindSound(name, &size);
    ASSERT_NE(wave, nullptr) << name;
    // 44 bytes are the RIFF header (12), the format chunk (24) and the data chunk's header (8), so
    // a sound must hold samples beyond them.
    ASSERT_GT(size, 44u) << name;
    EXPECT_EQ(memcmp(wave, "RIFF", 4), 0) << name;
    EXPECT_EQ(Little32(wave + 4), size - 8) << name << ": the RIFF length covers the file";
    EXPECT_EQ(memcmp(wave + 8, "WAVEfmt ", 8), 0) << name;
    EXPECT_EQ(wave[20] | wave[21] << 8, 1) << name << ": PCM";
    EXPECT_EQ(wave[22] | wave[23] << 8, 1) << name << ": mono";
    EXPECT_EQ(wave[34] | wave[35] << 8, 8) << name << ": 8 bits";
    EXPECT_EQ(memcmp(wave + 36, "data", 4), 0) << name;
    // At most, not equal: a pad byte or further chunks may follow the samples.
    EXPECT_LE(Little32(wave + 40) + 44, size) << name;
  }
  // Starts at 1 so that the 0 below proves a failed lookup writes the size.
  size_t size = 1;
  EXPECT_EQ(FindSound("MOO", &size), nullptr);
  EXPECT_EQ(size, 0u);
}

// Without a sound device (here: an ALSA configuration that defines none)
// playing is silent: false, at once, and nothing on standard error.
TEST(Sounds, NoDeviceMeansSilenceNotAnError) {
  TempDir dir;
  WriteFile(dir / "asound.conf", "");
  setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PlaySoundNamed("QUACK"));
  const unsigned char notWave[] = "RIFF....WAVEjunk";
  EXPECT_FALSE(PlayWaveData(notWave, sizeof notWave));
  EXPECT_FALSE(PlaySoundNamed("no such sound"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("ALSA_CONFIG_PATH");
}

std::string gHeard;
void Listen(const char *name, const unsigned char *, size_t size) {
  gHeard += std::string(name) + (size > 0 ? ";" : "(empty);");
}

TEST(Sounds, AListenerHearsInsteadOfTheDevice) {
  SetSoundListener(Listen);
  // The listener gets the name as the caller spelled it, not the capitals of the table above.
  EXPECT_TRUE(PlaySoundNamed("Quack"));
  EXPECT_FALSE(PlaySoundNamed("MOO")) << "a missing sound is not heard";
  SetSoundListener(nullptr);
  EXPECT_EQ(gHeard, "Quack;");
}

} // namespace
