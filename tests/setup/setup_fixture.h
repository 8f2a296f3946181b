// A distribution folder, a home directory and a listening ear for the
// setup program's tests.
#pragma once

#include "config/options_record.h"
#include "platform/sound/sound.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/test_driver.h"
#include "setup/setup.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Sounds = std::vector<std::string>;

inline Sounds gSoundsHeard;
// Called with each sound as it plays, while the setup is busy (tests look
// at the dialog mid-copy through it).
inline std::function<void(const std::string &)> gOnSound;

inline void HearSound(const char *name, const unsigned char *, size_t) {
  gSoundsHeard.push_back(name);
  if (gOnSound)
    gOnSound(name);
}

class SetupTest : public ::testing::Test {
protected:
  SetupTest() {
    CopyText(szSourceDir, dist.path().c_str());
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    memset(&Options, 0, sizeof Options);
    gSoundsHeard.clear();
    SetSoundListener(HearSound);
  }
  ~SetupTest() override {
    SetSoundListener(nullptr);
    gOnSound = nullptr;
  }

  // The setup dialog, filled in and confirmed with OK.
  void InstallTo(const std::string &destination, const std::string &userName = "") {
    driver.OnDialog("SETUPDLG", [=](DialogDriver &d) {
      if (!userName.empty())
        d.Type(103, userName);
      d.Type(105, destination);
      d.Press(321);
    });
  }

  std::vector<std::string> BoxesCaptioned(const std::string &caption) const {
    std::vector<std::string> texts;
    for (const BoxRecord &box : driver.Boxes())
      if (box.caption == caption)
        texts.push_back(box.text);
    return texts;
  }

  TempDir dist;
  TempDir home;
  TestDriver driver;
};
