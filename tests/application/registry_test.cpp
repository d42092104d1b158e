/*
 * Checks a registry that keeps its keys as text files: a key below Software becomes a .reg file in
 * REGEDIT4 export style under the configuration folder. The fixture points XDG_CONFIG_HOME at a
 * temporary folder, and tests compare what TRegistry does with the bytes of the key file, which
 * they write and read directly. System failures are staged by swapping entries in the shared
 * SysCalls table, which must be set back to RealSysCalls afterwards. ParseRegistryFile and
 * FormatRegistryFile are also tested on plain strings.
 */
#include "platform/framework/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>

#include "platform/framework/exceptions.h"
#include "platform/os/syscalls.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The trailing backslash does not count: CurrentPath gives the opened key without it.
constexpr const char* Key = "Software\\Orvanne\\Tarnwick\\";

/// A temporary configuration folder for the test's registry.
class Registry : public testing::Test {
 protected:
  // FConfig is named here but not created, so a test can tell from its absence that nothing was
  // written.
  void SetUp() override { setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1); }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    fs::permissions(FRoot, fs::perms::owner_all, fs::perm_options::add);
  }

  fs::path KeyPath() const { return FConfig / "Orvanne" / "Tarnwick.reg"; }
  // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, so the file is
  // flushed and closed when the statement ends.
  void WriteKeyFile(const std::string& text) const {
    fs::create_directories(KeyPath().parent_path());
    std::ofstream(KeyPath(), std::ios::binary) << text;
  }
  std::string ReadKeyFile() const { return ContentOf(KeyPath()); }

  // The order of these members matters: FRoot refers into FTemp, and FConfig is built from FRoot.
  TTempFolder FTemp{"tarnwick-registry"};
  const fs::path& FRoot = FTemp.Path();
  const fs::path FConfig = FRoot / "config";
};

TEST_F(Registry, a_key_is_a_file_under_the_configuration_folder) {
  EXPECT_EQ(TRegistry::KeyFile(Key), KeyPath());
  EXPECT_EQ(TRegistry::KeyFile("\\Software\\A"), FConfig / "A.reg");
  // Software is matched in any case and dropped; the last part names the file and those before it
  // become folders.
  EXPECT_EQ(TRegistry::KeyFile("software\\A\\B\\C"), FConfig / "A" / "B" / "C.reg");
  // Key names come in as single-byte text and turn into UTF-8 in the file name: B5 becomes C2 B5.
  EXPECT_EQ(TRegistry::KeyFile("Software\\Mess \xB5"), FConfig / "Mess \xC2\xB5.reg");
  const char* home = std::getenv("HOME");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string savedHome = home != nullptr ? home : "";
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // must be absolute to count
  setenv("HOME", FRoot.c_str(), 1);
  EXPECT_EQ(TRegistry::KeyFile(Key), FRoot / ".config" / "Orvanne" / "Tarnwick.reg");
  if (home != nullptr) setenv("HOME", savedHome.c_str(), 1);
}

class KeyOutsideTheStore : public Registry, public testing::WithParamInterface<const char*> {};

TEST_P(KeyOutsideTheStore, neither_opens_nor_creates_anything) {
  TRegistry registry;
  EXPECT_FALSE(registry.OpenKey(GetParam(), true));
  EXPECT_FALSE(registry.KeyOpen());
  EXPECT_FALSE(fs::exists(FConfig));
  // Read as a path, "Software\A/../../B" would climb from config/A to FRoot, so FRoot is checked
  // as well as FConfig.
  EXPECT_TRUE(fs::is_empty(FRoot));
}

// Refused are the parts "." and "..", a slash inside a part, empty parts, Software with no key
// below it, another top key and a second leading backslash; a single leading one is allowed.
INSTANTIATE_TEST_SUITE_P(Keys, KeyOutsideTheStore,
                         testing::Values("Software\\..\\..\\escape", "Software\\A\\..", "Software\\.\\B",
                                         "Software\\A/../../B", "Software\\A\\\\B", "Software", "Software\\",
                                         "Environment\\A", "", "\\\\Software\\A"));

TEST_F(Registry, other_roots_than_the_current_user_have_no_keys) {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry.OpenKey(Key, true));
  EXPECT_FALSE(fs::exists(FConfig));
}

TEST_F(Registry, opening_a_missing_key_without_create_fails_and_creates_nothing) {
  TRegistry registry(KEY_READ);
  EXPECT_FALSE(registry.OpenKey(Key, false));
  EXPECT_FALSE(fs::exists(FConfig));
}

TEST_F(Registry, a_fifo_in_the_key_file_s_place_is_neither_read_nor_replaced) {
  fs::create_directories(KeyPath().parent_path());
  // A blocking open of a pipe without a partner would hang, so the store has to notice the file
  // type instead of just opening it.
  ASSERT_EQ(mkfifo(KeyPath().c_str(), 0600), 0);
  TRegistry registry(KEY_READ | KEY_WRITE);
  EXPECT_FALSE(registry.OpenKey(Key, false));
  EXPECT_FALSE(registry.OpenKey(Key, true));
  EXPECT_TRUE(fs::is_fifo(KeyPath()));
}

TEST_F(Registry, opening_with_create_makes_a_private_folder_and_an_empty_key) {
  TRegistry registry(KEY_READ | KEY_WRITE);
  ASSERT_TRUE(registry.OpenKey(Key, true));
  EXPECT_EQ(registry.CurrentPath(), "Software\\Orvanne\\Tarnwick");
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n");
  // The mask leaves the nine permission bits, and of these just the owner's three may be set.
  EXPECT_EQ(fs::status(KeyPath().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Registry, written_values_read_back_and_stand_in_the_file_in_export_style) {
  TRegistry registry(KEY_READ | KEY_WRITE);
  ASSERT_TRUE(registry.OpenKey(Key, true));
  registry.WriteInteger("AD0Range", 5);
  registry.WriteInteger("AD1Range", -1);
  registry.WriteString("Note", "Mess \xB5 \"q\" \\");
  EXPECT_EQ(registry.ReadInteger("AD0Range"), 5);
  EXPECT_EQ(registry.ReadInteger("ad1range"), -1);
  EXPECT_EQ(registry.ReadString("Note"), "Mess \xB5 \"q\" \\");
  // The integer -1 is stored as its 32-bit pattern ffffffff. In text, quotes and backslashes get a
  // backslash in front, and B5 is written as UTF-8.
  EXPECT_EQ(ReadKeyFile(),
            "REGEDIT4\n"
            "\"AD0Range\"=dword:00000005\n"
            "\"AD1Range\"=dword:ffffffff\n"
            "\"Note\"=\"Mess \xC2\xB5 \\\"q\\\" \\\\\"\n");
  registry.CloseKey();
  // A second object has not seen the writes, so its value must come from the file.
  TRegistry reader(KEY_READ);
  ASSERT_TRUE(reader.OpenKey(Key, false));
  EXPECT_EQ(reader.ReadInteger("AD1Range"), -1);
}

TEST_F(Registry, a_change_replaces_the_file_whole_and_leaves_no_temporary_file) {
  WriteKeyFile("REGEDIT4\n\"AD0Range\"=dword:00000001\n");
  const auto before = fs::status(KeyPath());
  struct stat old {};
  stat(KeyPath().c_str(), &old);
  TRegistry registry(KEY_READ | KEY_WRITE);
  ASSERT_TRUE(registry.OpenKey(Key, false));
  registry.WriteInteger("AD0Range", 2);
  struct stat now {};
  stat(KeyPath().c_str(), &now);
  // A file written in place keeps its inode. With a rename the old and new files exist side by
  // side until the switch, so their numbers must differ.
  EXPECT_NE(old.st_ino, now.st_ino) << "written in place instead of renamed over";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(KeyPath().parent_path())) {
    ++files;
    EXPECT_EQ(entry.path(), KeyPath());
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"AD0Range\"=dword:00000002\n");
}

/// A system call of the store's replacement that fails once installed.
struct TStoreFailure {
  const char* Name;
  // A plain function pointer takes lambdas without captures, so a replacement that needs memory
  // keeps it in a static.
  void (*Install)(TSysCallTable& calls);
};

void PrintTo(const TStoreFailure& failure, std::ostream* os) { *os << failure.Name; }

class FailedStoreChange : public Registry, public testing::WithParamInterface<TStoreFailure> {
 protected:
  // Restores the calls even when an ASSERT has left the test early, then runs the base cleanup,
  // which the override would otherwise skip.
  void TearDown() override {
    SysCalls() = RealSysCalls();
    Registry::TearDown();
  }
};

TEST_P(FailedStoreChange, raises_and_leaves_the_old_store_whole_with_no_temporary_file) {
  const std::string old = "REGEDIT4\n\"AD0Range\"=dword:00000001\n";
  WriteKeyFile(old);
  TRegistry registry(KEY_READ | KEY_WRITE);
  ASSERT_TRUE(registry.OpenKey(Key, false));
  // Installed after the key is open, so that the failure hits the write and not the opening.
  GetParam().Install(SysCalls());
  EXPECT_THROW(registry.WriteInteger("AD0Range", 2), ERegistryException);
  SysCalls() = RealSysCalls();
  EXPECT_EQ(ReadKeyFile(), old);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(KeyPath().parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, FailedStoreChange,
    testing::Values(TStoreFailure{"a full disk",
                                  [](TSysCallTable& calls) {
                                    // The comma expression sets errno and then yields -1, as a
                                    // failing system call would.
                                    calls.write = [](int, const void*, size_t) -> ssize_t {
                                      return errno = ENOSPC, -1;
                                    };
                                  }},
                    TStoreFailure{"a short write then a full disk",
                                  [](TSysCallTable& calls) {
                                    // The first call really writes half of the data, so the store
                                    // must go on with the rest, and that second call fails.
                                    // Half-written text must not reach the key file.
                                    calls.write = [](int fd, const void* data, size_t count) -> ssize_t {
                                      static bool first = true;
                                      if (!std::exchange(first, false)) return errno = ENOSPC, -1;
                                      return RealSysCalls().write(fd, data, count / 2);
                                    };
                                  }},
                    TStoreFailure{"a failed flush",
                                  [](TSysCallTable& calls) { calls.fsync = [](int) { return errno = EIO, -1; }; }},
                    TStoreFailure{"a failed rename",
                                  [](TSysCallTable& calls) {
                                    // Here the temporary file is already complete, and it still
                                    // has to be removed.
                                    calls.rename = [](const char*, const char*) { return errno = EXDEV, -1; };
                                  }}),
    [](const testing::TestParamInfo<TStoreFailure>& paramInfo) {
      std::string name = paramInfo.param.Name;
      // GoogleTest wants letters, digits and underscores in test names: "a full disk" becomes
      // "a_full_disk".
      for (char& c : name) c = c == ' ' ? '_' : c;
      return name;
    });

TEST_F(Registry, interrupted_calls_are_retried_when_the_store_changes) {
  WriteKeyFile("REGEDIT4\n");
  TRegistry registry(KEY_READ | KEY_WRITE);
  ASSERT_TRUE(registry.OpenKey(Key, false));
  // The first flush fails with EINTR and later ones go through, so the write succeeds only if the
  // store tries again.
  SysCalls().fsync = [](int fd) {
    static bool interrupted = false;
    if (!std::exchange(interrupted, true)) return errno = EINTR, -1;
    return RealSysCalls().fsync(fd);
  };
  registry.WriteInteger("AD0Range", 3);
  SysCalls() = RealSysCalls();
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"AD0Range\"=dword:00000003\n");
}

TEST_F(Registry, delete_value_reports_whether_a_value_went) {
  WriteKeyFile("REGEDIT4\n\"A\"=dword:00000001\n\"B\"=dword:00000002\n");
  TRegistry registry(KEY_READ | KEY_WRITE);
  ASSERT_TRUE(registry.OpenKey(Key, false));
  // Names are matched in any case, so "a" removes "A" and the next call finds nothing.
  EXPECT_TRUE(registry.DeleteValue("a"));
  EXPECT_FALSE(registry.DeleteValue("A"));
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"B\"=dword:00000002\n");
}

TEST_F(Registry, a_key_opened_for_reading_refuses_changes) {
  WriteKeyFile("REGEDIT4\n\"A\"=dword:00000001\n");
  TRegistry registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(Key, false));
  EXPECT_THROW(registry.WriteInteger("A", 2), ERegistryException);
  // A refused deletion returns false, while a refused write throws.
  EXPECT_FALSE(registry.DeleteValue("A"));
  EXPECT_EQ(registry.ReadInteger("A"), 1);
}

struct TReadCase {
  const char* Line;   // the value line for "V"; empty: none
  const char* Error;  // nullptr: reads as Value
  std::int32_t Value;
};

void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Line; }

class ReadInteger : public Registry, public testing::WithParamInterface<TReadCase> {};

TEST_P(ReadInteger, gives_a_dword_and_raises_for_a_missing_long_or_other_value) {
  WriteKeyFile(std::string("REGEDIT4\n") + GetParam().Line + "\n");
  TRegistry registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(Key, false));
  if (GetParam().Error == nullptr) {
    EXPECT_EQ(registry.ReadInteger("V"), GetParam().Value);
    return;
  }
  try {
    registry.ReadInteger("V");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), GetParam().Error);
  }
}

// The size is judged before the type. "5" takes two bytes with its closing zero, fits into four
// and fails on its type; the longer text takes 14 and fails as unreadable data. The hex(4) bytes
// are little-endian: 01,01,00,00 is 1 + 256 = 257. The pattern fffffffb is -5. Nine dword digits
// are too many, so that value counts as missing.
INSTANTIATE_TEST_SUITE_P(Values, ReadInteger,
                         testing::Values(TReadCase{"\"V\"=dword:00000009", nullptr, 9},
                                         TReadCase{"\"V\"=dword:fffffffb", nullptr, -5},
                                         TReadCase{"\"v\"=dword:7", nullptr, 7},
                                         TReadCase{"\"V\"=hex(4):01,01,00,00", nullptr, 257},
                                         TReadCase{"", "Failed to get data for 'V'", 0},
                                         TReadCase{"\"V\"=\"5\"", "Invalid data type for 'V'", 0},
                                         TReadCase{"\"V\"=\"a longer text\"", "Failed to get data for 'V'", 0},
                                         TReadCase{"\"V\"=hex(4):01,00,00,00,00", "Failed to get data for 'V'", 0},
                                         TReadCase{"\"V\"=hex:01,00,00,00", "Invalid data type for 'V'", 0},
                                         TReadCase{"\"V\"=dword:123456789", "Failed to get data for 'V'", 0}));

TEST(RegistryFile, reads_the_export_style_leniently) {
  const auto values = ParseRegistryFile(
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_CURRENT_USER\\Software\\Orvanne\\Tarnwick]\r\n"
      "\"AD0Range\"=dword:00000003\r\n"
      "\"Long\"=hex(7):41,00,\\\r\n"
      "  42,00,00\r\n"
      "@=\"default\"\r\n"
      "\"AD0Range\"=dword:00000004\r\n");
  ASSERT_TRUE(values);
  // Three values remain from four value lines, because the second AD0Range replaces the first. The
  // hex data continued after a backslash is joined into one value.
  ASSERT_EQ(values->Values().size(), 3u);
  EXPECT_EQ(values->Find("ad0range")->Data, DwordData(4));
  EXPECT_EQ(values->Find("Long")->Type, REG_MULTI_SZ);
  // The length is given because the text holds zero bytes, at which the constructor would
  // otherwise stop.
  EXPECT_EQ(values->Find("Long")->Data, std::string("A\0B\0\0", 5));
  // The default value, written as @, is kept under the empty name.
  EXPECT_EQ(values->Find("")->Data, StringData("default"));
}

TEST(RegistryFile, writes_what_a_quoted_text_cannot_hold_as_hexadecimal) {
  TRegistryValues values;
  values.Set({"Lines", REG_SZ, StringData("a\r\nb")});
  // Two bytes do not fill a dword, so they are written as hex(4) to keep the exact length; the
  // dword form would turn them into four.
  values.Set({"Short", REG_DWORD, std::string("\x01\x02", 2)});
  values.Set({"Bin", REG_BINARY, ""});
  const std::string text = FormatRegistryFile(values);
  EXPECT_EQ(text, "REGEDIT4\n\"Lines\"=hex(1):61,0d,0a,62,00\n\"Short\"=hex(4):01,02\n\"Bin\"=hex(3):\n");
  const auto back = ParseRegistryFile(text);
  ASSERT_TRUE(back);
  for (const TRegistryValue& value : values.Values()) {
    ASSERT_NE(back->Find(value.Name), nullptr);
    EXPECT_EQ(back->Find(value.Name)->Type, value.Type);
    EXPECT_EQ(back->Find(value.Name)->Data, value.Data);
  }
}

class DamagedFile : public testing::TestWithParam<std::string> {};

TEST_P(DamagedFile, loses_only_the_lines_it_cannot_read) {
  // The damaged line stands before the good one, so the parser must find its footing again at the
  // next line.
  const auto values = ParseRegistryFile("REGEDIT4\n" + GetParam() + "\n\"Good\"=dword:00000001\n");
  ASSERT_TRUE(values);
  ASSERT_NE(values->Find("Good"), nullptr);
  EXPECT_EQ(values->Find("Good")->Data, DwordData(1));
}

// The backslash after "unterminated" must not join the next line to this one, or Good would be
// lost. The value 300 does not fit into a byte. The explicit length keeps the zero byte at the
// front of the garbage.
INSTANTIATE_TEST_SUITE_P(Lines, DamagedFile,
                         testing::Values("\"Bad\"=dword:", "\"Bad\"=dword:xyz", "\"Bad\"=\"unterminated\\",
                                         "\"Bad\"=hex(4):1,2,300", "\"Bad\"=hex(4):01,", "\"Bad\"=hex(zz):01",
                                         "\"Bad\"=hex(4)01", "\"Bad\"", "\"Bad", "Bad=1", "\"Bad\"=\"x\" trailing", "=",
                                         std::string("\0\xFF\xFE garbage", 12), std::string(100000, 'x')));

class UnreadableKeyFile : public Registry, public testing::WithParamInterface<std::string> {};

TEST_P(UnreadableKeyFile, reads_as_a_missing_key) {
  WriteKeyFile(GetParam());
  TRegistry registry(KEY_READ);
  EXPECT_FALSE(registry.OpenKey(Key, false));
}

// The first line must be the REGEDIT4 header: a well-formed value below another header does not
// count, nor does the header of newer exports.
INSTANTIATE_TEST_SUITE_P(Contents, UnreadableKeyFile,
                         testing::Values("", "REGEDIT5\n\"AD0Range\"=dword:00000001\n", "garbage",
                                         std::string("\0\0\0\0", 4), "Windows Registry Editor Version 5.00\r\n"));

TEST_F(Registry, a_pipe_or_folder_in_place_of_the_key_file_reads_as_a_missing_key) {
  fs::create_directories(KeyPath().parent_path());
  ASSERT_EQ(mkfifo(KeyPath().c_str(), 0600), 0);
  TRegistry registry(KEY_READ);
  EXPECT_FALSE(registry.OpenKey(Key, false));
  fs::remove(KeyPath());
  fs::create_directory(KeyPath());
  EXPECT_FALSE(registry.OpenKey(Key, false));
  TRegistry writer(KEY_READ | KEY_WRITE);
  EXPECT_FALSE(writer.OpenKey(Key, true));
}

TEST_F(Registry, a_key_in_a_folder_that_cannot_be_made_cannot_be_created) {
  std::ofstream(FRoot / "file") << "not a folder";
  // The configuration folder is now a regular file, so no folder can be made below it.
  setenv("XDG_CONFIG_HOME", (FRoot / "file").c_str(), 1);
  TRegistry registry(KEY_READ | KEY_WRITE);
  EXPECT_FALSE(registry.OpenKey(Key, true));
}

// Through the seam: refused folders are tested even where root may write anywhere.
TEST_F(Registry, a_key_whose_folder_the_system_refuses_cannot_be_created) {
  SysCalls().mkdir = [](const char*, mode_t) { return errno = EACCES, -1; };
  TRegistry registry(KEY_READ | KEY_WRITE);
  const bool opened = registry.OpenKey(Key, true);
  // This fixture's TearDown does not restore the table, so it happens here, before the result is
  // checked.
  SysCalls() = RealSysCalls();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(fs::exists(FConfig));
}

TEST_F(Registry, a_key_in_a_read_only_folder_opens_for_reading_only) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  WriteKeyFile("REGEDIT4\n\"A\"=dword:00000001\n");
  // Files in the folder can still be read, but no temporary file can be made there, so a writer is
  // turned away on opening.
  fs::permissions(KeyPath().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  TRegistry writer(KEY_READ | KEY_WRITE);
  EXPECT_FALSE(writer.OpenKey(Key, true));
  TRegistry reader(KEY_READ);
  EXPECT_TRUE(reader.OpenKey(Key, false));
  // Write permission is given back here because TearDown changes just the root folder, and the
  // files inside could not be removed without it.
  fs::permissions(KeyPath().parent_path(), fs::perms::owner_all);
}

TEST_F(Registry, a_relative_key_opens_below_the_open_one) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Orvanne", true));
  // Without a leading backslash the name continues from the open key; with one, as below, it
  // starts from the top again.
  ASSERT_TRUE(registry.OpenKey("Tarnwick", true));
  EXPECT_EQ(registry.CurrentPath(), "Software\\Orvanne\\Tarnwick");
  EXPECT_TRUE(fs::exists(KeyPath()));
  EXPECT_TRUE(registry.OpenKey("\\Software\\Orvanne", false));
}

}  // namespace
