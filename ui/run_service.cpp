/*
 * Runs the page server for the lifetime of one object: construction starts it and reports its
 * address, destruction stops it.
 */
#include "ui/run_service.h"

#include <unistd.h>

#include "platform/os/console.h"
#include "platform/os/text.h"
#include "serve/secret.h"

namespace {

std::string TokenOf(const TCommandLine& line) {
  return line.ServeTokenFile.empty() ? std::string() : ReadServeToken(line.ServeTokenFile);
}

}  // namespace

// FSnapshot is declared first, so it exists before the publisher and the server that use it.
TRunService::TRunService(const TCommandLine& line)
    : FPublisher(FSnapshot, [](const std::string& text) { return Cp1252ToUtf8(text); }),
      FServer(FSnapshot, TokenOf(line)) {
  FServer.Start(*line.Serve);
  WriteConsole(STDERR_FILENO,
               "Serving the live page on http://" + AddressText(line.Serve->Host, FServer.Port()) + "/\n");
}

TRunService::~TRunService() { FServer.Stop(); }
