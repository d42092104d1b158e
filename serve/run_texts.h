#pragma once
// The texts served of a run: the Prometheus scrape, the JSON of
// /status.json and the events of the page's stream. Numbers are written
// without the C locale (a comma decimal symbol would break every reader).

#include <cstdint>
#include <string>

#include "serve/run_snapshot.h"

/// Prometheus' text exposition format, version 0.0.4.
std::string MetricsText(const TRunFigures& figures);

/// The figures and the kept status lines as one JSON object.
std::string StatusJson(const TRunSnapshot::TCopy& copy);

/// One Server-Sent Event ("data: ...\n\n") for a page watching spanMs: the
/// figures, the lines and columns in the copy, and `reset` when the page
/// must drop the columns it holds first.
std::string StreamEvent(const TRunSnapshot::TCopy& copy, int spanMs, bool reset);
