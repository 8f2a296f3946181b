// Settings files in a temporary program directory, and the kit's driver
// to answer and record message boxes.
#pragma once

#include "config/agenda_steps.h"
#include "config/catalogues.h"
#include "config/settings_files.h"
#include "platform/ui/test_driver.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

class ConfigTest : public ::testing::Test {
protected:
  ConfigTest() {
    DeriveSettingsNames((dir / "tavrolin").c_str());
    FreeCatalogues();
    FreeAgendaSteps();
    szLastFTP[0] = '\0';
    szLastAgenda[0] = '\0';
  }
  ~ConfigTest() override {
    FreeCatalogues();
    FreeAgendaSteps();
  }
  std::string Ini() const { return ReadFile(szIniFile); }

  TempDir dir;
  TestDriver driver;
};
