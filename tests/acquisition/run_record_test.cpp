// The run record's text: its whole layout once, then what each field says
// in a table of records, read back through a strict JSON reader.

#include "acquisition/run_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "tests/support/json_value.h"

namespace {

// A run that has started and not ended, the common base of the tests here. It has to agree with
// kStartedRecord; each field case changes only what it wants to look at.
TRunRecord StartedRecord() {
  TRunRecord record;
  record.ProgramVersion = "1.2.3";
  record.StartWallClock = "2026-12-18T01:55:03.042+01:00";
  // The two empty values are the driver and the connection, written as null; 100000 is the nominal
  // rate.
  record.Device = {"[0] Simulated DAQ(8180)", 0, "simulator", std::nullopt, std::nullopt, 100000};
  // One range of both signs and one from zero, so that both kinds of scale appear in the text.
  // Code 1 spans 20 V over 65536 counts, 0.00030517578125 V each, and its top count 65535 gives 20
  // * 65535 / 65536 - 10 = 9.99969482421875 V.
  record.Ranges = {1, 6};
  record.Files = {{"run.csv", std::nullopt}};
  return record;
}

// As README shows it.
const char* const kStartedRecord = R"json({
  "format": "tarnwick run record",
  "version": 1,
  "program": {
    "name": "tarnwick",
    "version": "1.2.3"
  },
  "ended": false,
  "start": "2026-12-18T01:55:03.042+01:00",
  "deviceTime": {
    "unit": "µs",
    "firstTimestamp": null,
    "wrapsAt": 134217728
  },
  "device": {
    "name": "[0] Simulated DAQ(8180)",
    "index": 0,
    "library": "simulator",
    "driver": null,
    "connection": null,
    "nominalRate": 100000
  },
  "channels": [
    {
      "column": "A/D 0",
      "code": 1,
      "caption": "±10V",
      "voltsPerCount": 0.00030517578125,
      "lowVolts": -10,
      "highVolts": 9.99969482421875
    },
    {
      "column": "A/D 1",
      "code": 6,
      "caption": "0-1V",
      "voltsPerCount": 1.52587890625e-05,
      "lowVolts": 0,
      "highVolts": 0.9999847412109375
    }
  ],
  "log": {
    "encoding": "windows-1252",
    "files": [
      {
        "name": "run.csv",
        "records": null
      }
    ]
  },
  "end": null
}
)json";

TEST(JsonString, escapes_quotes_backslashes_and_control_characters) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
  // The input is already UTF-8 here, so the two bytes of the micro sign pass through unchanged.
  EXPECT_EQ(JsonString("Mess \xC2\xB5"), "\"Mess \xC2\xB5\"");
}

// Compares the whole text, so the order of members, the indentation and the final newline count
// too.
TEST(RunRecord, a_started_run_reads_as_documented) { EXPECT_EQ(RunRecordJson(StartedRecord()), kStartedRecord); }

// A change made to a fresh StartedRecord, and a check on the JSON that comes out of it. The cases
// share no record and can stand in any order.
struct TFieldCase {
  const char* name;
  std::function<void(TRunRecord&)> change;
  std::function<void(const testjson::TValue&)> check;
};

void PrintTo(const TFieldCase& c, std::ostream* os) { *os << c.name; }

class RunRecordField : public testing::TestWithParam<TFieldCase> {};

TEST_P(RunRecordField, says_what_the_record_holds) {
  TRunRecord record = StartedRecord();
  GetParam().change(record);
  const std::string text = RunRecordJson(record);
  // Declared outside the assertion, whose statement has a scope of its own, so that the check
  // below can use the parsed value.
  testjson::TValue json;
  ASSERT_NO_THROW(json = testjson::Parse(text)) << text;
  GetParam().check(json);
}

// One minute at a record every 10 µs: 6000000 records, the last at 5999999 * 10 = 59999990 µs. Log
// is left at its default, which a_stopped_run expects to read "complete".
TRunEnd StoppedEnd() {
  TRunEnd end;
  end.WallClock = "2026-12-18T01:56:03.500+01:00";
  end.LastTimestamp = 59999990;
  end.Records = 6000000;
  end.Status = {"Stopped."};
  return end;
}

const TFieldCase kFieldCases[] = {
    {"utf8_log", [](TRunRecord& r) { r.Utf8Log = true; },
     [](const testjson::TValue& j) { EXPECT_EQ(j["log"]["encoding"].Text, "utf-8"); }},
    {"sigrok_device",
     [](TRunRecord& r) {
       r.Device = {"[0] Demo device(8180)", 0, "sigrok", "demo", "tcp/localhost/5555", std::nullopt};
     },
     [](const testjson::TValue& j) {
       EXPECT_EQ(j["device"]["library"].Text, "sigrok");
       EXPECT_EQ(j["device"]["driver"].Text, "demo");
       EXPECT_EQ(j["device"]["connection"].Text, "tcp/localhost/5555");
       EXPECT_TRUE(j["device"]["nominalRate"].IsNull());
     }},
    {"names_in_windows_1252_become_utf8_escaped_and_without_their_folder",
     [](TRunRecord& r) {
       // The byte \xB5 becomes the UTF-8 pair C2 B5, and \x80, the euro sign in Windows-1252,
       // becomes E2 82 AC. Only "../logs/" is cut off as a folder; the backslash in the first name
       // is part of the name. The second file has a count of 0, which is a known number, unlike
       // the null of a run still going.
       r.Files = {{"Mess \xB5 \"a\\b\".csv", 5}, {"../logs/tab\there.csv", 0}};
       r.Device.Name = "\x80uro\x01";
     },
     [](const testjson::TValue& j) {
       EXPECT_EQ(j["log"]["files"][0]["name"].Text, "Mess \xC2\xB5 \"a\\b\".csv");
       EXPECT_EQ(j["log"]["files"][0]["records"].Unsigned(), 5u);
       EXPECT_EQ(j["log"]["files"][1]["name"].Text, "tab\there.csv");
       EXPECT_EQ(j["device"]["name"].Text, "\xE2\x82\xACuro\x01");
     }},
    {"a_stopped_run",
     [](TRunRecord& r) {
       r.FirstTimestamp = 7;
       r.Files[0].Records = 6000000;
       r.End = StoppedEnd();
     },
     [](const testjson::TValue& j) {
       EXPECT_TRUE(j["ended"].Bool);
       EXPECT_EQ(j["deviceTime"]["firstTimestamp"].Unsigned(), 7u);
       EXPECT_EQ(j["end"]["wallClock"].Text, "2026-12-18T01:56:03.500+01:00");
       EXPECT_EQ(j["end"]["lastTimestamp"].Unsigned(), 59999990u);
       EXPECT_EQ(j["end"]["records"].Unsigned(), 6000000u);
       // Ends the check here if the list has another length, before its first item is read.
       ASSERT_EQ(j["end"]["status"].Items.size(), 1u);
       EXPECT_EQ(j["end"]["status"][0].Text, "Stopped.");
       EXPECT_EQ(j["end"]["log"].Text, "complete");
       EXPECT_TRUE(j["end"]["logFailure"].IsNull());
       EXPECT_TRUE(j["end"]["abandonedBytes"].IsNull());
     }},
    {"a_failed_write",
     [](TRunRecord& r) {
       r.End = StoppedEnd();
       r.End->Log = TRunLogEnd::Failed;
       r.End->LogFailure = "Stream write error: No space left on device: run.csv";
     },
     [](const testjson::TValue& j) {
       EXPECT_EQ(j["end"]["log"].Text, "failed");
       EXPECT_EQ(j["end"]["logFailure"].Text, "Stream write error: No space left on device: run.csv");
     }},
    {"an_abandoned_log",
     [](TRunRecord& r) {
       r.End = StoppedEnd();
       r.End->Log = TRunLogEnd::Abandoned;
       r.End->AbandonedBytes = 123456;
     },
     [](const testjson::TValue& j) {
       EXPECT_EQ(j["end"]["log"].Text, "abandoned");
       EXPECT_EQ(j["end"]["abandonedBytes"].Unsigned(), 123456u);
     }},
    {"an_export_of_a_log_without_a_record",
     [](TRunRecord& r) {
       // An empty start time and missing ranges are written as null. Both channels are still
       // listed with their column names, so that a reader finds the same structure.
       r.StartWallClock.clear();
       r.Ranges.reset();
     },
     [](const testjson::TValue& j) {
       EXPECT_TRUE(j["start"].IsNull());
       for (int channel = 0; channel < 2; ++channel) {
         EXPECT_EQ(j["channels"][channel]["column"].Text, "A/D " + std::to_string(channel));
         for (const char* member : {"code", "caption", "voltsPerCount", "lowVolts", "highVolts"})
           EXPECT_TRUE(j["channels"][channel][member].IsNull()) << member;
       }
     }},
    {"an_io_error_and_no_records",
     [](TRunRecord& r) {
       r.End = StoppedEnd();
       r.End->Status = {"I/O error 7 occurred.", "Could not process a buffer: Out of memory"};
       // Without records there is no last timestamp, so null is written and not 0, which could be
       // a real time.
       r.End->LastTimestamp.reset();
       r.End->Records = 0;
     },
     [](const testjson::TValue& j) {
       ASSERT_EQ(j["end"]["status"].Items.size(), 2u);
       EXPECT_EQ(j["end"]["status"][0].Text, "I/O error 7 occurred.");
       EXPECT_EQ(j["end"]["status"][1].Text, "Could not process a buffer: Out of memory");
       EXPECT_TRUE(j["end"]["lastTimestamp"].IsNull());
     }},
};

// GoogleTest builds test names from these, so a case's name has to be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RunRecord, RunRecordField, testing::ValuesIn(kFieldCases),
                         [](const testing::TestParamInfo<TFieldCase>& paramInfo) { return paramInfo.param.name; });

// Each range code: its caption, and volts = lowVolts + count * voltsPerCount
// up to highVolts at the top count, as CountsToVolts converts.
TEST(RunRecord, each_range_code_gives_its_caption_and_scale) {
  const char* captions[] = {"0-10V", "±10V", "0-5V", "±5V", "0-2V", "±2V", "0-1V", "±1V"};
  for (RangeCode code = 0; code < 8; ++code) {
    TRunRecord record = StartedRecord();
    record.Ranges = {code, 0};
    const testjson::TValue channel = testjson::Parse(RunRecordJson(record))["channels"][0];
    EXPECT_EQ(channel["code"].Unsigned(), code);
    EXPECT_EQ(channel["caption"].Text, captions[code]);
    EXPECT_EQ(channel["lowVolts"].Number(), CountsToVolts(0, code)) << int(code);
    // The cast makes a failure print the code as a number even if RangeCode is a character type.
    EXPECT_EQ(channel["highVolts"].Number(), CountsToVolts(0xFFFF, code)) << int(code);
    // Checks the slope at mid-scale: for ±10V, -10 + 32768 * 0.00030517578125 = 0. Exact
    // comparison works because each scale is a small whole number divided by 65536, which a double
    // holds without rounding.
    EXPECT_EQ(channel["lowVolts"].Number() + 0x8000 * channel["voltsPerCount"].Number(), CountsToVolts(0x8000, code));
  }
}

TEST(RunRecord, is_named_after_the_log_without_its_extension) {
  // Only the last extension goes, so run.2.csv keeps its ".2". A full stop in a folder's name is
  // not an extension, and neither is the one that begins a file name, as in ".csv".
  const std::pair<const char*, const char*> cases[] = {
      {"run.csv", "run.run.json"},
      {"Log 20261218_015503.csv", "Log 20261218_015503.run.json"},
      {"data", "data.run.json"},
      {"a.b/data", "a.b/data.run.json"},
      {"/tmp/x/run.2.csv", "/tmp/x/run.2.run.json"},
      {".csv", ".csv.run.json"},
  };
  for (const auto& [log, record] : cases) EXPECT_EQ(RunRecordName(log), record) << log;
}

TEST(RunRecord, local_time_carries_the_zone_offset) {
  const char* saved = std::getenv("TZ");
  // Copied, because the setenv calls below may invalidate the text that getenv pointed to. Later,
  // saved is only compared with null.
  const std::string before = saved != nullptr ? saved : "";
  const auto instant = std::chrono::system_clock::from_time_t(1797556503) + std::chrono::milliseconds(42);
  // In the TZ variable the sign counts westwards, the reverse of the ISO offset: IST-5:30 is
  // +05:30 and NST3:30 is -03:30. The last one also moves the date back to the 17th.
  const std::pair<const char*, const char*> cases[] = {
      {"UTC0", "2026-12-18T01:15:03.042+00:00"},
      {"IST-5:30", "2026-12-18T06:45:03.042+05:30"},
      {"NST3:30", "2026-12-17T21:45:03.042-03:30"},
  };
  for (const auto& [zone, expected] : cases) {
    setenv("TZ", zone, 1);
    // Makes the C library read TZ again after the change.
    tzset();
    EXPECT_EQ(IsoLocalTime(instant), expected) << zone;
  }
  // A variable that was not set is removed again, not set to an empty text, which the C library
  // treats differently.
  if (saved != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
