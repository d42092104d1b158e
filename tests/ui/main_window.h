/*
 * Gives each test its own configuration folder, a simulated device and a record of the message
 * boxes shown, then lets it create the real main form. SetUp prepares the environment but not the
 * window, so a test can write a key file or change the simulator's settings before it calls
 * CreateMainWindow. TearDown undoes the process-wide changes made in SetUp.
 */
#pragma once
// The main window created as the program creates it, with no display, a
// temporary configuration folder and the simulated device library.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/messagebox.h"
#include "tests/support/temp_folder.h"
#include "ui/main_form.h"

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
    setenv("KELVUS_SIM", "device 0", 1);
    // Keeps the text of a box and answers OK at once, so a test can also expect that none was
    // shown.
    SetMessageBoxHook([this](const std::string& text, const std::string&, std::uint32_t) {
      FBoxes.push_back(text);
      return IDOK;
    });
  }

  void TearDown() override {
    // The application goes first, while the hook and the environment are still in place; the
    // global form pointer is then cleared so that it does not dangle.
    FApplication.reset();
    MainForm = nullptr;
    SetMessageBoxHook(nullptr);
    unsetenv("KELVUS_SIM");
    unsetenv("XDG_CONFIG_HOME");
    // Gives the owner access to the root folder again before FTemp is destroyed.
    std::filesystem::permissions(FRoot, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  }

  /// Initialises the application and creates the main window, as the program does.
  void CreateMainWindow() {
    FApplication = std::make_unique<TApplication>();
    Application->Initialize();
    Application->CreateForm(MainForm);
  }

  std::filesystem::path KeyFile() const { return FConfig / "Orvanne" / "Tarnwick.reg"; }

  void WriteKeyFile(const std::string& text) const {
    std::filesystem::create_directories(KeyFile().parent_path());
    std::ofstream(KeyFile(), std::ios::binary) << text;
  }

  std::string ReadKeyFile() const { return ContentOf(KeyFile()); }

  /// Every file under the temporary folder, sorted.
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FRoot)) {
      if (!entry.is_directory()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::unique_ptr<TApplication> FApplication;
  TTempFolder FTemp{"tarnwick-ui"};
  // Members are initialised in the order declared: FTemp has to come before this reference to its
  // path, and FConfig after both.
  const std::filesystem::path& FRoot = FTemp.Path();
  const std::filesystem::path FConfig = FRoot / "config";
  std::vector<std::string> FBoxes;
};
