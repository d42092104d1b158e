/*
 * Turns a run's figures, status lines and chart columns into text by appending to one string. The
 * small helpers each add a piece to the end of `out`, and the JSON ones look at its last character
 * to decide whether a comma is due, so pieces must be appended strictly in order. MetricsText
 * works straight from the figures; StatusJson and StreamEvent work from a copy of the snapshot and
 * share AppendFigures and AppendLines, so a new figure added there appears in both.
 */
#include "serve/run_texts.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "acquisition/run_record.h"
#include "core/envelope.h"

namespace {

void AppendNumber(std::string& out, double value) {
  // JSON has no way to write infinity or NaN, so either becomes 0.
  if (!std::isfinite(value)) value = 0.0;
  char buffer[32];
  // Seven significant digits, in the form printf's %.7g would choose: 2.5 stays 2.5, while
  // 12345678 becomes 1.234568e+07. The buffer holds the longest such text, so the error code needs
  // no check.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
  out.append(buffer, result.ptr);
}

void AppendNumber(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so 24 characters are enough.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Writes the HELP and TYPE lines of a metric. They go once before its samples, even when several
// samples differ only in their label.
void Metric(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// Number has to be std::uint64_t or a floating type: a plain int fits both AppendNumber overloads
// equally well and does not compile. `name` may carry labels.
template <typename Number>
void Sample(std::string& out, const std::string& name, Number value) {
  out += name;
  out += ' ';
  AppendNumber(out, value);
  out += '\n';
}

void Field(std::string& out, const char* name) {
  // Right after the opening brace no comma is due. `out` must not be empty here, since back()
  // needs a character.
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

void AppendFigures(std::string& out, const TRunFigures& figures) {
  out += '{';
  Field(out, "acquiring");
  out += figures.Acquiring ? "true" : "false";
  Field(out, "records");
  AppendNumber(out, figures.Records);
  Field(out, "rate");
  AppendNumber(out, figures.Rate);
  Field(out, "device_seconds");
  AppendNumber(out, figures.DeviceSeconds);
  Field(out, "log_file");
  out += JsonString(figures.LogFile);
  Field(out, "log_bytes");
  AppendNumber(out, figures.LogBytes);
  Field(out, "queued_bytes");
  AppendNumber(out, figures.QueuedBytes);
  Field(out, "overruns");
  AppendNumber(out, figures.Overruns);
  Field(out, "volts");
  out += '[';
  AppendNumber(out, figures.Volts[0]);
  out += ',';
  AppendNumber(out, figures.Volts[1]);
  out += ']';
  Field(out, "range_volts");
  out += '[';
  for (int channel = 0; channel < 2; ++channel) {
    out += channel == 0 ? "[" : ",[";
    AppendNumber(out, figures.RangeVolts[channel][0]);
    out += ',';
    AppendNumber(out, figures.RangeVolts[channel][1]);
    out += ']';
  }
  out += "]}";
}

void AppendLines(std::string& out, const std::vector<TNumberedLine>& lines) {
  out += '[';
  for (const TNumberedLine& line : lines) {
    // A finished item ends in a quote, so a last character of '[' means that this is the first
    // item. Text that itself ends in '[' does no harm, as the closing quote follows it.
    if (out.back() != '[') out += ',';
    out += JsonString(line.Text);
  }
  out += ']';
}

// Each column becomes [index,min0,max0,min1,max1]; whoever reads the stream relies on this order.
void AppendColumns(std::string& out, const std::vector<TVoltColumn>& columns) {
  out += '[';
  for (const TVoltColumn& column : columns) {
    if (out.back() != '[') out += ',';
    out += '[';
    AppendNumber(out, column.Index);
    for (const float volts : {column.Min0, column.Max0, column.Min1, column.Max1}) {
      out += ',';
      AppendNumber(out, static_cast<double>(volts));
    }
    out += ']';
  }
  out += ']';
}

}  // namespace

std::string MetricsText(const TRunFigures& figures) {
  std::string out;
  Metric(out, "tarnwick_records_total", "counter", "Records the device delivered since the run's Start.");
  Sample(out, "tarnwick_records_total", figures.Records);
  Metric(out, "tarnwick_record_rate", "gauge", "Records per second over about the last second.");
  Sample(out, "tarnwick_record_rate", figures.Rate);
  Metric(out, "tarnwick_log_written_bytes_total", "counter", "Bytes written to the run's log files.");
  Sample(out, "tarnwick_log_written_bytes_total", figures.LogBytes);
  Metric(out, "tarnwick_log_queued_bytes", "gauge", "Bytes queued for the log writer, not yet written.");
  Sample(out, "tarnwick_log_queued_bytes", figures.QueuedBytes);
  Metric(out, "tarnwick_overruns_total", "counter", "Acquisitions the device ended on an overrun.");
  Sample(out, "tarnwick_overruns_total", figures.Overruns);
  Metric(out, "tarnwick_acquiring", "gauge", "1 while acquiring, else 0.");
  // The flag is widened to std::uint64_t so that Sample picks the integer overload and writes 1 or
  // 0.
  Sample(out, "tarnwick_acquiring", std::uint64_t{figures.Acquiring ? 1u : 0u});
  Metric(out, "tarnwick_volts", "gauge", "Volts of the latest record, by A/D channel.");
  Sample(out, "tarnwick_volts{channel=\"0\"}", figures.Volts[0]);
  Sample(out, "tarnwick_volts{channel=\"1\"}", figures.Volts[1]);
  return out;
}

std::string StatusJson(const TRunSnapshot::TCopy& copy) {
  std::string out = "{\"figures\":";
  AppendFigures(out, copy.Figures);
  out += ",\"status_lines\":";
  AppendLines(out, copy.Lines);
  out += "}\n";
  return out;
}

std::string StreamEvent(const TRunSnapshot::TCopy& copy, int spanMs, bool reset) {
  std::string out = "data: {\"span_ms\":";
  // The cast settles which overload is meant; it needs a span that is not negative, as a negative
  // one would wrap to a huge number.
  AppendNumber(out, static_cast<std::uint64_t>(spanMs));
  out += ",\"reset\":";
  out += reset ? "true" : "false";
  out += ",\"figures\":";
  AppendFigures(out, copy.Figures);
  out += ",\"lines\":";
  AppendLines(out, copy.Lines);
  // Without a view the three column fields are left out altogether, rather than sent empty.
  if (copy.HasView) {
    out += ",\"column_seconds\":";
    // Ticks per column over ticks per second. Both are made double first, so that 250 ticks at
    // 1000 a second would give 0.25 and not 0.
    AppendNumber(out, static_cast<double>(TEnvelope::ColumnTicks(copy.View.Level)) /
                          static_cast<double>(TEnvelope::TicksPerSecond));
    out += ",\"first_column\":";
    AppendNumber(out, copy.View.FirstIndex);
    out += ",\"columns\":";
    AppendColumns(out, copy.View.Columns);
  }
  // The blank line ends the event. The JSON before it has to stay on one line, because a raw line
  // break would end the data field early.
  out += "}\n\n";
  return out;
}
