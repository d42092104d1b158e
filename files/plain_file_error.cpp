/*
 * Builds a file failure's message and cause once, in the constructor, so that what() only hands
 * out a finished string.
 */
#include "files/plain_file_error.h"

#include <system_error>

namespace {

const char* Verb(EPlainFileError::TOperation operation) noexcept {
  switch (operation) {
    case EPlainFileError::TOperation::Open: return "open";
    case EPlainFileError::TOperation::Create: return "create";
    case EPlainFileError::TOperation::Read: return "read";
    case EPlainFileError::TOperation::Write: return "write";
    case EPlainFileError::TOperation::Status: return "examine";
    case EPlainFileError::TOperation::Close: return "close";
  }
  return "use";
}

}  // namespace

EPlainFileError::EPlainFileError(TOperation operation, int error, std::string name, std::string words)
    : FOperation(operation), FErrno(error), FName(std::move(name)), FWords(std::move(words)) {
  // Reads FName, as `name` has been moved from by now.
  FMessage = std::string("Cannot ") + Verb(operation) + " file " + FName;
  // A refusal ends here with no cause: Open, "run.csv" and "not a regular file" give "Cannot open
  // file run.csv: not a regular file".
  if (FErrno == 0) {
    if (!FWords.empty()) FMessage += ": " + FWords;
    return;
  }
  if (FWords.empty()) FWords = std::system_category().message(FErrno);
  FCause = FWords + ": " + FName;
}

// With errno 0 the message already holds any words, so adding them would repeat them.
std::string EPlainFileError::Line() const { return FErrno == 0 ? FMessage : FMessage + ": " + FWords; }
