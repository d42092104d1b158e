#include "ui/serve_run.h"

#include <unistd.h>

#include "platform/os/console.h"
#include "platform/os/text.h"
#include "serve/secret.h"
#include "ui/main_form.h"

namespace {

std::string TokenOf(const TCommandLine& line) {
  return line.ServeTokenFile.empty() ? std::string() : ReadServeToken(line.ServeTokenFile);
}

}  // namespace

TServedRun::TServedRun(const TCommandLine& line, TMainForm& form)
    : FForm(form),
      FPublisher(FSnapshot, [](const std::string& text) { return Cp1252ToUtf8(text); }),
      FServer(FSnapshot, TokenOf(line)),
      FLinesSeen(form.LogMemo->Lines().Count()) {
  FServer.Start(*line.Serve);
  if (!form.Chart) {
    FEnvelope = std::make_unique<TEnvelope>();
    form.Acquisition->Session().Samples().Envelope = FEnvelope.get();
  }
  WriteConsole(STDERR_FILENO,
               "Serving the live page on http://" + AddressText(line.Serve->Host, FServer.Port()) + "/\n");
  const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(TRunPublisher::Interval);
  FTimer = Application->SetTimer(interval, [this] { Publish(); });
}

TServedRun::~TServedRun() {
  Application->KillTimer(FTimer);
  FServer.Stop();
  if (FEnvelope) FForm.Acquisition->Session().Samples().Envelope = nullptr;
}

const TEnvelope* TServedRun::Envelope() const {
  if (FEnvelope) return FEnvelope.get();
  return FForm.Chart ? &FForm.Chart->Envelope() : nullptr;
}

void TServedRun::Publish() {
  const TStrings& lines = FForm.LogMemo->Lines();
  if (lines.Count() < FLinesSeen) FLinesSeen = 0;
  for (; FLinesSeen < lines.Count(); ++FLinesSeen) FPublisher.AddStatusLine(lines[FLinesSeen]);
  FPublisher.Publish(FForm.Acquisition->Session(), Envelope());
}

std::unique_ptr<TServedRun> ServeRun(const TCommandLine& line, TMainForm& form) {
  if (!line.Serve) return nullptr;
  return std::make_unique<TServedRun>(line, form);
}
