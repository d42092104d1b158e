#pragma once
// TLogThread: writes queued texts to the log file on a thread of its own.
//
// Contract: created, fed (Add) and destroyed on the main thread; the writer's
// thread runs Execute() alone. Destruction returns only once every text
// queued before it is in the file and the file is closed (or at once when
// the writer has already ended on an error, after its box was dismissed).

#include <string>

#include "platform/framework/thread.h"

class TLogThread : public TThread {
 public:
  /// Creates (or empties) the file and starts the writer. Raises
  /// EFCreateError "Cannot create file <name>" when the file cannot be
  /// created; then no thread runs and nothing stays open.
  explicit TLogThread(const std::string& fileName);
  ~TLogThread() override;

  /// Queues text behind the texts already queued and returns at once.
  /// Never waits for the file; reports nothing.
  virtual void Add(std::string text);

 protected:
  void Execute() override;
};
