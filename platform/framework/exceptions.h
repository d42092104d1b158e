#pragma once
// The framework's exception classes. Platform failures are reported as these;
// the device library reports status numbers instead.

#include <cstdint>
#include <stdexcept>
#include <string>

/// Base of every platform exception. Message() is 8-bit Windows-1252 text;
/// ClassName() is the name the error displays show as a caption.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  /// What the system said of the failure, with the file it concerns
  /// ("No space left on device: run.csv"); empty when nothing more is known.
  /// Windows-1252, like Message().
  const std::string& Cause() const noexcept { return FCause; }
  /// The system's error number behind Cause() (errno, or the file layer's
  /// own code), 0 when none; the file it concerns, empty when it has no
  /// name worth telling (standard output).
  std::uint32_t CauseError() const noexcept { return FCauseError; }
  const std::string& CauseFile() const noexcept { return FCauseFile; }
  void SetCause(std::string cause, std::uint32_t error, std::string file) {
    FCause = std::move(cause);
    FCauseError = error;
    FCauseFile = std::move(file);
  }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
  std::string FCause;
  std::uint32_t FCauseError = 0;
  std::string FCauseFile;
};

#define TARNWICK_EXCEPTION_CLASS(Name, Base)                          \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

TARNWICK_EXCEPTION_CLASS(EStreamError, Exception);
TARNWICK_EXCEPTION_CLASS(EFCreateError, EStreamError);
TARNWICK_EXCEPTION_CLASS(EFOpenError, EStreamError);
TARNWICK_EXCEPTION_CLASS(EFilerError, EStreamError);
TARNWICK_EXCEPTION_CLASS(EWriteError, EFilerError);
TARNWICK_EXCEPTION_CLASS(EReadError, EFilerError);
TARNWICK_EXCEPTION_CLASS(EOutOfMemory, Exception);
TARNWICK_EXCEPTION_CLASS(EThread, Exception);
TARNWICK_EXCEPTION_CLASS(ERegistryException, Exception);

#undef TARNWICK_EXCEPTION_CLASS

/// An operating-system call failed; ErrorCode() is the system's error number.
class EWin32Error : public Exception {
 public:
  EWin32Error(std::string message, std::uint32_t errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
  const char* ClassName() const noexcept override { return "EWin32Error"; }
  std::uint32_t ErrorCode() const noexcept { return FErrorCode; }

 private:
  std::uint32_t FErrorCode;
};
