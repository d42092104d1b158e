// --plot against what users give it: its own log as the picture, pictures
// that cannot be written whole, FIFOs, odd but honest logs, tiny runs and
// spans, and options that do not go with it. The real program, real files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_process.h"
#include "tests/e2e/small_tmpfs.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process inside a temporary folder and feeds it logs, output
// names and options that are awkward in some way. Each test writes its files with the fixture's
// helpers, starts the program, then compares the exit status, the text on stderr and what is left
// on disk. The tests expect status 0 for a clean picture, 1 for a file that cannot be opened or
// written, 2 for a refused command line and 3 for a picture drawn from a faulty log. Where the
// drawing itself matters, the PNG is read back and the trace's pixels are counted.
const std::string kHeader = "\"\xB5s\",\"A/D 0\",\"A/D 1\"\r\n";

/// A log's data lines: a record every `step` µs from `start`, channel 0
/// jumping about (a picture that does not compress small), channel 1 steady.
std::string Lines(int records, std::uint32_t start = 0, std::uint32_t step = 10) {
  std::string text;
  std::uint32_t noise = 12345;
  for (int k = 0; k < records; ++k) {
    noise = noise * 1103515245u + 12345u;
    const std::string volts0 = std::to_string((noise >> 16) % 10000 / 1000.0);
    text += std::to_string(start + static_cast<std::uint32_t>(k) * step) + "," + volts0 + ",0.5\r\n";
  }
  return text;
}

class PlotFaults : public testing::Test {
 protected:
  /// The program (or `program`, a shell that runs it), killed after 60 s:
  /// then nullopt.
  std::optional<e2e::TExit> Run(const std::vector<std::string>& arguments,
                                const std::string& program = TARNWICK_PROGRAM,
                                std::map<std::string, std::string> environment = {}) {
    // Settings are kept in the test's own folder, so the user's configuration cannot change a
    // result. This entry replaces one the caller passes under the same name.
    environment["XDG_CONFIG_HOME"] = FFolder.PathOf("config");
    return e2e::TProgramProcess(program, arguments, FFolder.Path(), environment).Wait(std::chrono::seconds(60));
  }
  e2e::TExit Plot(const std::vector<std::string>& arguments) {
    auto exit = Run(arguments);
    // A non-void function cannot use ASSERT_*, so a timeout is recorded here and the caller goes
    // on with a default TExit. Tests that want their own message for a hang call Run instead.
    if (!exit) ADD_FAILURE() << "the program did not end";
    return exit.value_or(e2e::TExit{});
  }
  // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of the
  // statement, so the file is complete before the program starts.
  void Write(const std::string& name, const std::string& text) { std::ofstream(Path(name), std::ios::binary) << text; }
  std::string Path(const std::string& name) const { return FFolder.PathOf(name); }
  /// The folder's files but the program's own output files.
  std::vector<std::string> Files(const std::string& folder = "") const {
    // Directory order is unspecified, hence the sort before names are compared. The output files
    // and the config folder are left out, so a test can state the exact list of files it expects.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FFolder.Path() / folder)) {
      const std::string name = entry.path().filename().string();
      if (name != ".stdout" && name != ".stderr" && name != "config") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TTempFolder FFolder{"tarnwick-plot-faults"};
};

// The limit lets slightly greyed line pixels pass as black but not the trace: its colour is 31,
// 78, 168, where red is below 40 but green and blue are not.
bool IsBlack(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40; }

/// Pixels of the trace's colour inside the upper strip's box of a PNG (its
/// captions and labels have that colour too, but stand outside the box).
int TracePixels(const std::string& path) {
  // A missing or unreadable picture gives a null image of height 0. The search below then ends at
  // once and the result is 0, so callers see it as "nothing drawn".
  const QImage image(QString::fromStdString(path));
  // The box's top line: the first row more than half black.
  int top = 0;
  // The count starts again at 0 for each row, in the loop's own step; without that, black text
  // spread over several rows would add up to a false line.
  for (int black = 0; top < image.height(); ++top, black = 0) {
    for (int x = 0; x < image.width(); ++x) black += IsBlack(image.pixel(x, top)) ? 1 : 0;
    if (black > image.width() / 2) break;
  }
  if (top >= image.height()) return 0;
  // More than half of this row is black, so the scans from the left and the right both stop inside
  // the image. The bottom is sought down the middle column, away from the box's side lines.
  int left = 0, right = image.width() - 1, bottom = top + 1;
  while (!IsBlack(image.pixel(left, top))) ++left;
  while (!IsBlack(image.pixel(right, top))) --right;
  while (bottom < image.height() && !IsBlack(image.pixel((left + right) / 2, bottom))) ++bottom;
  // Only the exact trace colour counts; the box's lines and blended edge pixels do not.
  int count = 0;
  for (int y = top + 1; y < bottom; ++y)
    for (int x = left + 1; x < right; ++x) count += image.pixel(x, y) == QColor(0x1F, 0x4E, 0xA8).rgb() ? 1 : 0;
  return count;
}

TEST_F(PlotFaults, refuses_a_picture_that_is_one_of_its_log_s_files_by_any_name) {
  // The second file starts at 10000 µs, one step after the first file's last record at 9990 µs, so
  // together they form one continuous split log.
  const std::string log = kHeader + Lines(1000), second = kHeader + Lines(1000, 10000);
  Write("run.csv", log);
  Write("run-0002.csv", second);
  Write("run.svg", log);
  ASSERT_EQ(symlink("run.csv", Path("link.png").c_str()), 0);
  // A hard link has no target path to follow, so comparing resolved names would not show that it
  // is the log. Only the file's identity, its device and inode, tells.
  ASSERT_EQ(link(Path("run-0002.csv").c_str(), Path("hard.pdf").c_str()), 0);
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  const TCase cases[] = {
      {{"--plot", "run.svg", "-o", "run.svg"}, "the picture run.svg is the log's file run.svg"},
      {{"--plot", "run.csv", "-o", "link.png"}, "the picture link.png is the log's file run.csv"},
      {{"--plot", "run.csv", "run-0002.csv", "-o", "hard.pdf"}, "the picture hard.pdf is the log's file run-0002.csv"},
  };
  for (const TCase& c : cases) {
    const e2e::TExit exit = Plot(c.Arguments);
    EXPECT_EQ(exit.status, 2) << c.Message;
    EXPECT_EQ(exit.err, "tarnwick: " + c.Message + ": it would be overwritten\n");
  }
  // Compared whole, not printed: a picture in their place would fill pages.
  EXPECT_TRUE(ContentOf(Path("run.csv")) == log) << "run.csv overwritten";
  EXPECT_TRUE(ContentOf(Path("run-0002.csv")) == second) << "run-0002.csv overwritten";
  EXPECT_TRUE(ContentOf(Path("run.svg")) == log) << "run.svg overwritten";
  // The link must survive as well: a picture moved into its place would leave run.csv intact and
  // still destroy the link.
  EXPECT_TRUE(fs::is_symlink(Path("link.png")));
}

TEST_F(PlotFaults, a_picture_the_device_refuses_exits_1_naming_the_cause_and_file) {
  Write("run.csv", kHeader + Lines(5000));
  for (const std::string name : {"full.svg", "full.pdf", "full.png"}) {
    // Every write to /dev/full fails with "no space left". The link gives the device a name with
    // an extension, from which the picture's type is taken.
    ASSERT_EQ(symlink("/dev/full", Path(name).c_str()), 0);
    const e2e::TExit exit = Plot({"--plot", "run.csv", "-o", name});
    EXPECT_EQ(exit.status, 1) << name;
    EXPECT_EQ(exit.err, "tarnwick: Cannot create file " + name + "\nNo space left on device: " + name + "\n");
  }
}

TEST_F(PlotFaults, a_full_disk_leaves_the_old_picture_whole_and_no_part_of_the_new) {
  Write("run.csv", kHeader + Lines(5000));
  // Room for the last pictures and a part of a new one, not all of it.
  const e2e::TSmallTmpfs small(FFolder.Path() / "small", "24k");
  // Without the mount the files would land on the ordinary disk, which has room, and the test
  // would check nothing.
  ASSERT_TRUE(small.Mounted()) << small.Error();
  for (const std::string name : {"run.svg", "run.pdf", "run.png"}) {
    // Files from earlier rounds stay, so the space shrinks: with 4 KiB pages each short file takes
    // one page, and the third round has 12 KiB left for its new picture.
    Write("small/" + name, "the last picture");
    const e2e::TExit exit = Plot({"--plot", "run.csv", "-o", "small/" + name});
    EXPECT_EQ(exit.status, 1) << name;
    EXPECT_EQ(exit.err,
              "tarnwick: Cannot create file small/" + name + "\nNo space left on device: small/" + name + "\n");
    EXPECT_TRUE(ContentOf(Path("small/" + name)) == "the last picture") << name << ": the last picture is gone";
  }
  // Three failed runs must not leave a temporary file behind; any extra name in the folder fails
  // this.
  EXPECT_EQ(Files("small"), (std::vector<std::string>{"run.pdf", "run.png", "run.svg"}));
}

TEST_F(PlotFaults, a_picture_through_a_symbolic_link_replaces_the_file_it_names_and_keeps_the_link) {
  Write("run.csv", kHeader + Lines(100));
  fs::create_directory(Path("pictures"));
  Write("pictures/run.png", "the last picture");
  ASSERT_EQ(symlink("pictures/run.png", Path("link.png").c_str()), 0);
  const e2e::TExit exit = Plot({"--plot", "run.csv", "-o", "link.png"});
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_TRUE(fs::is_symlink(Path("link.png")));
  // The old content is plain text that no image reader accepts, so a readable image here proves
  // that the new picture reached the link's target.
  EXPECT_FALSE(QImage(QString::fromStdString(Path("pictures/run.png"))).isNull());
  EXPECT_EQ(Files("pictures"), std::vector<std::string>{"run.png"});
}

TEST_F(PlotFaults, a_file_size_limit_leaves_no_part_of_the_picture) {
  Write("run.csv", kHeader + Lines(5000));
  for (const std::string name : {"run.svg", "run.pdf", "run.png"}) {
    // ulimit -f counts blocks of 1024 bytes: 8 KiB, less than any picture.
    const auto exit = Run({"-c", "ulimit -f 8 && exec \"$0\" --plot run.csv -o " + name, TARNWICK_PROGRAM}, "/bin/sh");
    ASSERT_TRUE(exit);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Status 1 with a
    // message therefore needs the program to receive the write error instead of dying from the
    // signal.
    EXPECT_EQ(exit->status, 1) << name;
    EXPECT_EQ(exit->err, "tarnwick: Cannot create file " + name + "\nFile too large: " + name + "\n");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv"}));
}

TEST_F(PlotFaults, fifos_as_the_log_or_the_picture_are_refused_at_once) {
  Write("run.csv", kHeader + Lines(100));
  ASSERT_EQ(mkfifo(Path("f.csv").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0644), 0);
  // Opening a FIFO normally blocks until the other end is opened, and nobody opens it here. Run
  // gives nullopt after its 60 s, so a program that waits is told apart from one that refuses.
  const auto log = Run({"--plot", "f.csv", "-o", "x.png"});
  ASSERT_TRUE(log) << "the program waits for the log FIFO's writer";
  EXPECT_EQ(log->status, 1);
  EXPECT_EQ(log->err, "tarnwick: Cannot open file f.csv: not a regular file\n");
  const auto picture = Run({"--plot", "run.csv", "-o", "fifo.png"});
  ASSERT_TRUE(picture) << "the program waits for the picture FIFO's reader";
  EXPECT_EQ(picture->status, 1);
  EXPECT_EQ(picture->err, "tarnwick: Cannot create file fifo.png\nNothing reads from the FIFO: fifo.png\n");
  EXPECT_FALSE(fs::exists(Path("x.png")));
  // The window of --view, on Qt's offscreen platform: the same refusal.
  const auto view = Run({"--view", "f.csv"}, TARNWICK_PROGRAM, {{"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_TRUE(view) << "the window waits for the log FIFO's writer";
  EXPECT_EQ(view->status, 1);
  // The message is searched for rather than compared whole, so other lines that a window's run
  // puts on stderr do not fail the test.
  EXPECT_NE(view->err.find("tarnwick: Cannot open file f.csv: not a regular file\n"), std::string::npos) << view->err;
}

TEST_F(PlotFaults, a_log_that_cannot_be_opened_names_the_systems_cause_and_the_file) {
  Write("run.csv", kHeader + Lines(100));
  fs::create_directories(Path("folder.csv"));
  Write("secret.csv", kHeader + Lines(100));
  // This replaces the whole mode, leaving the owner write permission only, so opening the file for
  // reading fails for ordinary users.
  fs::permissions(Path("secret.csv"), fs::perms::owner_write);
  struct TCase {
    std::string name, cause;
    bool root;  // the cause holds for root too
  };
  const std::vector<TCase> cases = {{"missing.csv", "No such file or directory", true},
                                    {"folder.csv", "Is a directory", true},
                                    {"run.csv/x.csv", "Not a directory", true},
                                    {"secret.csv", "Permission denied", false}};
  for (const TCase& c : cases) {
    if (!c.root && geteuid() == 0) continue;  // root reads every file
    const std::string expected = "tarnwick: Cannot open file " + c.name + "\n" + c.cause + ": " + c.name + "\n";
    // Also as the second file of a split log, which is opened before any is read.
    for (const std::vector<std::string>& logs : {std::vector<std::string>{c.name}, {"run.csv", c.name}}) {
      std::vector<std::string> arguments = {"--plot"};
      arguments.insert(arguments.end(), logs.begin(), logs.end());
      arguments.insert(arguments.end(), {"-o", "x.png"});
      const e2e::TExit plot = Plot(arguments);
      EXPECT_EQ(plot.status, 1) << c.name;
      EXPECT_EQ(plot.err, expected) << c.name;
    }
    const auto view = Run({"--view", c.name}, TARNWICK_PROGRAM, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->status, 1) << c.name;
    EXPECT_NE(view->err.find(expected), std::string::npos) << view->err;
  }
  EXPECT_FALSE(fs::exists(Path("x.png")));
}

TEST_F(PlotFaults, one_record_one_microsecond_and_the_shortest_span_are_drawn_as_a_mark) {
  Write("one.csv", kHeader + "0,2.5,0.5\r\n");
  // Three records share one time, so the log has a time span of zero and any scale computed from
  // it has nothing to divide by.
  Write("same.csv", kHeader + "4711,1.5,0.5\r\n4711,3.5,0.5\r\n4711,2.5,0.5\r\n");
  // 200000 records at 10 µs last 2 s, so the spans around 1 s lie well inside the run.
  Write("run.csv", kHeader + Lines(200000, 0, 10));
  // The short span is 10 ns long, less than the log's 1 µs resolution. The last one, 1.000001 s to
  // 1.000002 s, falls between the records at 1.000000 s and 1.000010 s and contains none, yet the
  // trace must show. Index 3 of each list is the picture's name, which the loop below relies on.
  const std::vector<std::vector<std::string>> cases = {
      {"--plot", "one.csv", "-o", "one.png"},
      {"--plot", "same.csv", "-o", "same.png"},
      {"--plot", "run.csv", "-o", "short.png", "--from", "1", "--to", "1.00000001"},
      {"--plot", "run.csv", "-o", "between.png", "--from", "1.000001", "--to", "1.000002"},
  };
  for (const auto& arguments : cases) {
    const e2e::TExit exit = Plot(arguments);
    EXPECT_EQ(exit.status, 0) << arguments[3];
    EXPECT_EQ(exit.err, "") << arguments[3];
    EXPECT_GT(TracePixels(Path(arguments[3])), 10) << arguments[3] << ": no record drawn";
  }
}

TEST_F(PlotFaults, logs_with_lf_line_ends_or_a_byte_order_mark_are_read) {
  std::string lf = kHeader + Lines(1000);
  std::erase(lf, '\r');
  Write("lf.csv", lf);
  // After the mark the header is UTF-8, with the micro sign as two bytes, while kHeader has it as
  // the single byte B5. Both spellings must be accepted.
  Write("bom.csv", "\xEF\xBB\xBF\"\xC2\xB5s\",\"A/D 0\",\"A/D 1\"\r\n" + Lines(1000));
  for (const std::string name : {"lf", "bom"}) {
    const e2e::TExit exit = Plot({"--plot", name + ".csv", "-o", name + ".png"});
    EXPECT_EQ(exit.status, 0) << name;
    EXPECT_EQ(exit.err, "") << name;
    EXPECT_GT(TracePixels(Path(name + ".png")), 1000) << name;
  }
}

TEST_F(PlotFaults, a_skip_of_more_than_67_s_is_named_both_ways_and_the_run_goes_on_after_it) {
  // One second, 100 s of nothing, one more second: 100 records a second.
  Write("run.csv", kHeader + Lines(100, 0, 10000) + Lines(100, 101'000'000, 10000));
  const std::string message =
      "tarnwick: run.csv, line 102: the time goes back, or skips more than 67 s (from 990000 "
      "\xC2\xB5s to 101000000 \xC2\xB5s)\n";
  const e2e::TExit whole = Plot({"--plot", "run.csv", "-o", "whole.svg"});
  EXPECT_EQ(whole.status, 3);
  EXPECT_EQ(whole.err, message);
  // Records are 10 ms apart and both ends count: 101.5 s to 101.8 s is 30 steps, so 31 records.
  // The skip lies before this span but is still reported.
  const e2e::TExit after = Plot({"--plot", "run.csv", "-o", "after.svg", "--from", "101.5", "--to", "101.8"});
  EXPECT_EQ(after.status, 3);
  EXPECT_EQ(after.err, message);
  const std::string svg = ContentOf(Path("after.svg"));
  EXPECT_NE(svg.find("Records 31"), std::string::npos) << "the span's records, after the skip";
}

TEST_F(PlotFaults, a_span_s_heading_gives_its_own_figures_and_the_title_is_the_log_s_name) {
  Write("run.csv", kHeader + Lines(1000));
  // At 10 µs a record, 0.001 s is record 100 and 0.002 s is record 200; with both ends included
  // that makes 101.
  const e2e::TExit span = Plot({"--plot", "run.csv", "-o", "span.svg", "--from", "0.001", "--to", "0.002"});
  ASSERT_EQ(span.status, 0) << span.err;
  const std::string svg = ContentOf(Path("span.svg"));
  EXPECT_NE(svg.find("Records 101"), std::string::npos);
  EXPECT_NE(svg.find("Span 0.001000 s to 0.002000 s"), std::string::npos);
  EXPECT_EQ(svg.find("Records 1000"), std::string::npos) << "the whole run's figures";
  EXPECT_NE(svg.find("<title>run.csv</title>"), std::string::npos);
  const e2e::TExit pdf = Plot({"--plot", "run.csv", "-o", "run.pdf"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  // Qt writes the title as UTF-16 text: "run.csv" with a byte order mark.
  constexpr char kTitle[] = "/Title (\xFE\xFF\0r\0u\0n\0.\0c\0s\0v)";
  // The title contains zero bytes, so its length is given explicitly, less the literal's own
  // terminator. Built from the pointer alone, the string would end right after the byte order
  // mark.
  const std::string title(kTitle, sizeof kTitle - 1);
  EXPECT_NE(ContentOf(Path("run.pdf")).find(title), std::string::npos);
}

TEST_F(PlotFaults, options_that_do_not_go_with_plot_and_an_unknown_picture_type_are_usage_errors) {
  Write("run.csv", kHeader + Lines(100));
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  const TCase cases[] = {
      {{"--plot", "run.csv", "-o", "p.png", "--headless"}, "--headless goes with an acquisition, not --plot"},
      {{"--list-devices", "--plot", "run.csv", "-o", "p.png"}, "--list-devices goes with an acquisition, not --plot"},
      {{"--plot", "run.csv", "-o", "p.png", "--log", "x.csv"}, "--log goes with an acquisition, not --plot"},
      {{"--plot", "run.csv", "-o", "x.jpg"}, "--output's picture is PNG, SVG or PDF by its extension, not 'x.jpg'"},
  };
  for (const TCase& c : cases) {
    const e2e::TExit exit = Plot(c.Arguments);
    EXPECT_EQ(exit.status, 2) << c.Message;
    // These errors add the hint about --help, which the refusal to overwrite a log does not,
    // although both exit with 2.
    EXPECT_EQ(exit.err, "tarnwick: " + c.Message + "\nTry 'tarnwick --help' for more information.\n");
  }
  // A refused command line must leave no trace: neither a picture nor the x.csv that --log names.
  EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv"}));
}

}  // namespace
