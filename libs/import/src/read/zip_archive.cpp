/*
 * Reads a ZIP container held in memory through libzip. open builds a read-only archive over the
 * caller's bytes, and stream looks an entry up by name, then gives read_ahead two lambdas: `read`
 * inflates and counts, `use` passes the bytes to the caller's chunk. Failures come back as a
 * PartError whose kind tells a missing entry, a size over the bound, a libzip error and a refusal
 * by the chunk apart.
 */
#include "zip_archive.hpp"

#include "library_text.hpp"
#include "read_ahead.hpp"

#include <zip.h>

#include <span>

namespace tavo_import::xlsx {

namespace {

// For an error this code initialised itself. The text is built before zip_error_fini, which frees
// what the error holds.
std::string error_text(zip_error_t* error) {
  std::string text = zip_failure(zip_error_code_zip(error), zip_error_strerror(error));
  zip_error_fini(error);
  return text;
}

// The error an archive or a file keeps: theirs to free.
std::string kept_error_text(zip_error_t* error) {
  return zip_failure(zip_error_code_zip(error), zip_error_strerror(error));
}

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

void ZipArchive::Closer::operator()(::zip* archive) const { zip_discard(archive); }

std::expected<ZipArchive, std::string> ZipArchive::open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: it neither copies nor owns these bytes.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return std::unexpected(error_text(&error));
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // libzip takes over the source only when the open succeeds, so after a failure it still has to
    // be freed here.
    zip_source_free(source);
    return std::unexpected(error_text(&error));
  }
  zip_error_fini(&error);
  return ZipArchive(archive);
}

std::uint64_t ZipArchive::entries() const {
  zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

bool ZipArchive::has(const std::string& name) const { return zip_name_locate(archive_.get(), name.c_str(), 0) >= 0; }

std::uint64_t ZipArchive::declared_size(const std::string& name) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_.get(), name.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return 0;
  return stat.size;
}

std::expected<void, PartError> ZipArchive::stream(const std::string& name, std::uint64_t max_bytes,
                                                  const Chunk& chunk) const {
  zip_int64_t index = zip_name_locate(archive_.get(), name.c_str(), 0);
  if (index < 0) return std::unexpected(PartError{PartError::Kind::Missing, "partie " + name + " absente"});
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) {
    return std::unexpected(
        PartError{PartError::Kind::Corrupt, name + " : " + kept_error_text(zip_get_error(archive_.get()))});
  }
  std::uint64_t total = 0;
  auto read = [&](std::span<char> buffer) -> std::expected<std::size_t, PartError> {
    zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0) {
      return std::unexpected(
          PartError{PartError::Kind::Corrupt, name + " : " + kept_error_text(zip_file_get_error(file.get()))});
    }
    total += static_cast<std::uint64_t>(got);
    // Checked before the bytes are handed back, so the piece that crosses the bound never reaches
    // `use`. With a bound of 100, reads of 60 and 40 pass and one more byte fails.
    if (total > max_bytes) {
      return std::unexpected(
          PartError{PartError::Kind::TooLarge,
                    "partie " + name + " trop grande (plus de " + std::to_string(max_bytes) + " octets décompressés)"});
    }
    return static_cast<std::size_t>(got);
  };
  // A large part inflates on a thread of its own while `chunk` reads it.
  auto use = [&chunk](std::string_view piece) -> std::expected<void, PartError> {
    if (auto done = chunk(piece); !done) {
      return std::unexpected(PartError{PartError::Kind::Refused, std::move(done.error())});
    }
    return {};
  };
  return read_ahead(read, use, declared_size(name));
}

}  // namespace tavo_import::xlsx
