/*
 * Writes a recording as a zip archive: a version, a metadata text and, for each chunk of records,
 * one entry of floats per channel. Adding an entry only registers its source; the samples are
 * pulled through TChunkEntry::Source while TArchive::Close runs. TChunks holds one chunk at a
 * time, filled for both channels at once, so memory use does not grow with the whole recording's
 * samples. An exception from the filler is parked there and rethrown once libzip has returned.
 */
#include "export/session_file.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "files/plain_file_error.h"

namespace {

[[noreturn]] void FailToCreate(int error, const std::string& name, std::string words = {}) {
  throw EPlainFileError(EPlainFileError::TOperation::Create, error, name, std::move(words));
}

/// libzip's failure: the system's error where there is one, else its words.
[[noreturn]] void FailWith(zip_error_t* error, const std::string& name) {
  // This code is an errno only for the type ZIP_ET_SYS; other types may carry a zlib code here, so
  // they are reported by libzip's words with error 0.
  const int system = zip_error_code_system(error);
  if (zip_error_system_type(error) == ZIP_ET_SYS && system != 0) FailToCreate(system, name);
  FailToCreate(0, name, zip_error_strerror(error));
}

/// The chunks' records, one chunk at a time, as the archive's entries ask
/// for them; what `fill` raises waits here until the archive is closed.
class TChunks {
 public:
  TChunks(const TSessionFile& session, const TChunkFiller& fill) : FSession(session), FFill(fill) {}

  // Rounds up: one record more than a full chunk gives 2 chunks, and no records give 0, leaving an
  // archive of just the two texts.
  std::uint64_t Count() const { return (FSession.Records + kSessionChunkRecords - 1) / kSessionChunkRecords; }
  // The last chunk gets the remainder. `chunk` must be below Count(), or the unsigned subtraction
  // wraps.
  std::uint64_t RecordsOf(std::uint64_t chunk) const {
    return std::min(kSessionChunkRecords, FSession.Records - chunk * kSessionChunkRecords);
  }
  /// The chunk's samples of `channel`; false once `fill` has failed.
  bool Load(std::uint64_t chunk) {
    if (FFailure) return false;
    // The second channel's entry of a chunk ends here, using what the first one loaded.
    if (FLoaded == chunk) return true;
    try {
      const std::uint64_t records = RecordsOf(chunk);
      FVolts[0].resize(records);
      FVolts[1].resize(records);
      FFill(chunk * kSessionChunkRecords, records, FVolts[0], FVolts[1]);
      FLoaded = chunk;
      return true;
    } catch (...) {
      // The exception must not unwind through libzip's C frames, so it is kept and the failure
      // reported by the result.
      FFailure = std::current_exception();
      return false;
    }
  }
  const std::vector<float>& Volts(int channel) const { return FVolts[channel]; }
  void RaiseFailure() const {
    if (FFailure) std::rethrow_exception(FFailure);
  }

 private:
  const TSessionFile& FSession;
  const TChunkFiller& FFill;
  std::array<std::vector<float>, 2> FVolts;
  // No chunk has this number, so the first Load always fills.
  std::uint64_t FLoaded = ~std::uint64_t{0};
  std::exception_ptr FFailure;
};

/// One entry "analog-1-N-K": a channel's samples of one chunk, read by
/// libzip through Source().
struct TChunkEntry {
  TChunks* Chunks;
  std::uint64_t Chunk;
  int Channel;
  std::uint64_t Position = 0;
  zip_error_t Error{};

  std::uint64_t Bytes() const { return Chunks->RecordsOf(Chunk) * sizeof(float); }

  static zip_int64_t Source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* entry = static_cast<TChunkEntry*>(user);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        // libzip may open a source more than once; each pass starts at the first byte.
        entry->Position = 0;
        if (entry->Chunks->Load(entry->Chunk)) return 0;
        zip_error_set(&entry->Error, ZIP_ER_READ, EIO);
        return -1;
      case ZIP_SOURCE_READ: {
        // A chunk of 1000 records is 4000 bytes: reads of 3000 return 3000, then 1000, then 0,
        // which tells libzip the data has ended.
        const std::uint64_t rest = entry->Bytes() - entry->Position;
        const std::uint64_t bytes = std::min<std::uint64_t>(rest, length);
        const auto* samples = reinterpret_cast<const char*>(entry->Chunks->Volts(entry->Channel).data());
        std::memcpy(data, samples + entry->Position, bytes);
        entry->Position += bytes;
        return static_cast<zip_int64_t>(bytes);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        // Known from the record count alone, so no samples need loading.
        stat->size = entry->Bytes();
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&entry->Error, data, length);
      case ZIP_SOURCE_FREE: zip_error_fini(&entry->Error); return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: zip_error_set(&entry->Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }
};

class TArchive {
 public:
  TArchive(const std::string& path, const std::string& name) : FName(name) {
    int error = 0;
    FZip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!FZip) {
      zip_error_t failure;
      zip_error_init_with_code(&failure, error);
      FailWith(&failure, FName);
    }
  }
  ~TArchive() {
    // Reached with an open handle only when Close has not succeeded; discarding drops the pending
    // entries without writing them.
    if (FZip) zip_discard(FZip);
  }
  TArchive(const TArchive&) = delete;
  TArchive& operator=(const TArchive&) = delete;

  void AddText(const char* entry, const std::string& text) {
    // libzip reads the bytes at Close(): they must live until then.
    FTexts.push_back(std::make_unique<std::string>(text));
    // The final 0 keeps libzip from freeing the bytes, which FTexts owns.
    zip_source_t* source = zip_source_buffer(FZip, FTexts.back()->data(), FTexts.back()->size(), 0);
    Add(entry, source);
  }
  void AddChunk(const std::string& entry, TChunkEntry& chunk) {
    // Source may report or release this error at any time once the source exists, so it is set up
    // first.
    zip_error_init(&chunk.Error);
    zip_source_t* source = zip_source_function(FZip, &TChunkEntry::Source, &chunk);
    // Float samples deflate little; the fastest level keeps a big span quick.
    zip_set_file_compression(FZip, Add(entry.c_str(), source), ZIP_CM_DEFLATE, 1);
  }
  void Close() {
    if (zip_close(FZip) != 0) FailWith(zip_get_error(FZip), FName);
    // A successful zip_close has freed the handle; the destructor must not discard it again.
    FZip = nullptr;
  }

 private:
  zip_uint64_t Add(const char* entry, zip_source_t* source) {
    if (!source) FailWith(zip_get_error(FZip), FName);
    const zip_int64_t index = zip_file_add(FZip, entry, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // libzip takes over the source only when adding succeeds; after a failure it is still ours
      // to free.
      zip_source_free(source);
      FailWith(zip_get_error(FZip), FName);
    }
    return static_cast<zip_uint64_t>(index);
  }

  std::string FName;
  zip_t* FZip = nullptr;
  // Held by pointer so that growing the vector never moves a text whose address libzip has.
  std::vector<std::unique_ptr<std::string>> FTexts;
};

}  // namespace

std::string SessionMetadata(const TSessionFile& session) {
  return "[device 1]\nsamplerate=" + std::to_string(session.Rate) +
         " Hz\ntotal analog=2\nanalog1=" + session.Channels[0] + "\nanalog2=" + session.Channels[1] + "\n";
}

void WriteSessionFile(const std::string& path, const std::string& name, const TSessionFile& session,
                      const TChunkFiller& fill) {
  TChunks chunks(session, fill);
  // Both channels' entries of a chunk one after the other: each chunk is
  // read from the log once.
  std::vector<TChunkEntry> entries;
  // libzip keeps each entry's address, so the vector must never reallocate: room for two entries
  // per chunk is taken up front.
  entries.reserve(2 * chunks.Count());
  // Declared after `chunks` and `entries` so that it is destroyed first: discarding the archive
  // frees its sources, which still touch their entries.
  TArchive archive(path, name);
  archive.AddText("version", "2");
  archive.AddText("metadata", SessionMetadata(session));
  for (std::uint64_t chunk = 0; chunk < chunks.Count(); ++chunk) {
    for (int channel = 0; channel < 2; ++channel) {
      entries.push_back(TChunkEntry{&chunks, chunk, channel});
      // Names count from 1: channel 1 of chunk 0 becomes "analog-1-2-1".
      archive.AddChunk("analog-1-" + std::to_string(channel + 1) + "-" + std::to_string(chunk + 1), entries.back());
    }
  }
  try {
    archive.Close();
  } catch (...) {
    // The filler's own exception goes first, since libzip knows only that a read failed; without
    // one, libzip's error is passed on.
    chunks.RaiseFailure();
    throw;
  }
}
