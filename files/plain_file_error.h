#pragma once
// A plain file's failure: the system's error number, what was being done and
// the file's name. Its texts read as the log writer's do: Message() "Cannot
// open file run.csv", Cause() "No such file or directory: run.csv".

#include <exception>
#include <string>

class EPlainFileError : public std::exception {
 public:
  enum class TOperation { Open, Create, Read, Write, Status, Close };

  /// `error` is the errno; 0 with `words` for a refusal of the program's
  /// own ("not a regular file"), which the message then tells.
  EPlainFileError(TOperation operation, int error, std::string name, std::string words = {});

  TOperation Operation() const noexcept { return FOperation; }
  int Errno() const noexcept { return FErrno; }
  const std::string& Name() const noexcept { return FName; }
  const std::string& Message() const noexcept { return FMessage; }
  /// The system's words ("No such file or directory"), or the refusal's own.
  const std::string& Words() const noexcept { return FWords; }
  /// The system's words and the file; empty for a refusal of the program's own.
  const std::string& Cause() const noexcept { return FCause; }
  /// The message with the system's words on the same line, for a single
  /// line of text ("Cannot read file run.csv: Input/output error").
  std::string Line() const;
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  TOperation FOperation;
  int FErrno;
  std::string FName;
  std::string FWords;
  std::string FMessage;
  std::string FCause;
};
