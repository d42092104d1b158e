/*
 * Feeds the run's server from a timer, passing on new status log lines and the envelope to draw.
 */
#include "ui/serve_run.h"

#include "acquisition/acquisition_session.h"
#include "ui/main_form.h"

// Lines already in the log at construction count as seen and are not passed on.
TServedWindowRun::TServedWindowRun(const TCommandLine& line, TMainForm& form)
    : FForm(form), FService(line), FLinesSeen(form.LogMemo->Lines().Count()) {
  if (!form.Chart) {
    FEnvelope = std::make_unique<TEnvelope>();
    form.Acquisition->Session().Samples().Envelope = FEnvelope.get();
  }
  const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(TRunPublisher::Interval);
  FTimer = Application->SetTimer(interval, [this] { Publish(); });
}

TServedWindowRun::~TServedWindowRun() {
  Application->KillTimer(FTimer);
  // The session was given FEnvelope's raw address, so it is taken back before the member is
  // destroyed.
  if (FEnvelope) FForm.Acquisition->Session().Samples().Envelope = nullptr;
}

void TServedWindowRun::Publish() {
  const TStrings& lines = FForm.LogMemo->Lines();
  // Fewer lines than already seen means the log was emptied or shortened, so reading restarts at
  // its first line.
  if (lines.Count() < FLinesSeen) FLinesSeen = 0;
  for (; FLinesSeen < lines.Count(); ++FLinesSeen) FService.AddStatusLine(lines[FLinesSeen]);
  const TEnvelope* envelope = FEnvelope ? FEnvelope.get() : FForm.Chart ? &FForm.Chart->Envelope() : nullptr;
  FService.Publish(FForm.Acquisition->Session(), envelope);
}

std::unique_ptr<TServedWindowRun> ServeWindowRun(const TCommandLine& line, TMainForm& form) {
  if (!line.Serve) return nullptr;
  return std::make_unique<TServedWindowRun>(line, form);
}
