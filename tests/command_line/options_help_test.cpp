// The options --help lists are the ones the parser reads, each as a flag or
// with a value as --help shows it: both come from one table of options, and a
// row added to it must fit the reading.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/command_line.h"

namespace {

struct THelpOption {
  std::string Name;
  std::string ValueName;  // empty for a flag
};

/// "  --name VALUE   help" lines of --help, as the completion reads them.
std::vector<THelpOption> HelpOptions() {
  std::vector<THelpOption> options;
  std::istringstream help(UsageText());
  for (std::string line; std::getline(help, line);) {
    if (!line.starts_with("  -")) continue;
    std::istringstream words(line.substr(0, line.find("  ", 2)));
    THelpOption option;
    words >> option.Name >> option.ValueName;
    options.push_back(option);
  }
  return options;
}

std::string Error(const std::vector<std::string>& args) {
  auto result = ParseCommandLine(args);
  if (auto* error = std::get_if<TUsageError>(&result)) return error->Message;
  return "(no error)";
}

TEST(OptionsHelp, lists_each_option_once) {
  std::set<std::string> names;
  for (const THelpOption& option : HelpOptions()) EXPECT_TRUE(names.insert(option.Name).second) << option.Name;
  EXPECT_GE(names.size(), 2u);
}

TEST(OptionsHelp, every_option_listed_is_read_as_a_flag_or_with_its_value) {
  for (const THelpOption& option : HelpOptions()) {
    const std::string& name = option.Name;
    if (option.ValueName.empty()) {
      EXPECT_EQ(Error({name}), "(no error)") << name;
      if (name.starts_with("--")) {
        EXPECT_EQ(Error({name + "=1"}), "option " + name + " takes no value");
      }
    } else {
      EXPECT_EQ(Error({name}), "option " + name + " needs a value");
      // The value is taken even when it looks like an option.
      EXPECT_NE(Error({name, "--no-such-option"}), "unknown option --no-such-option") << name;
    }
  }
}

}  // namespace
