/*
 * Assembles the parts of a one-sheet workbook and packs them into a ZIP string with libzip.
 * workbook_bytes chains the two steps, workbook_entries then zip_bytes, while sheet_xml and
 * shared_strings_xml prepare the arguments it takes. Text is inserted into the XML as given,
 * without escaping, so callers write entities themselves and can also pass malformed XML.
 */
#pragma once
// Workbooks built in memory, part by part, for the reader's tests and fuzz
// target: a ZIP container (stored or deflated entries) and the few parts a
// workbook needs around a given sheet.

#include <zip.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavo_import::testing {

struct Entry {
  std::string name;
  std::string content;
};

// The bytes of a ZIP container holding `entries` in order.
inline std::string zip_bytes(const std::vector<Entry>& entries, bool deflate = false) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw std::runtime_error("zip_source_buffer_create");
  // The archive takes over the source and zip_close releases it. This extra reference keeps the
  // buffer alive so that the finished bytes can be read back, and is dropped by zip_source_free at
  // the end.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const Entry& entry : entries) {
    // The content is not copied: libzip reads it during zip_close, so `entries` must stay
    // unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing.
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("zip_file_add " + entry.name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // Compression and writing take place here; until then the buffer holds no archive.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  std::string bytes;
  zip_source_open(buffer);
  // The position at the end gives the size. The source must then go back to the start, or the read
  // would find nothing.
  zip_source_seek(buffer, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

inline constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the r: prefix, and as the start of relationship types, as in
// types + "/worksheet".
inline constexpr const char* kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A sheet part around the rows' XML.
inline std::string sheet_xml(const std::string& rows) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMainNamespace +
         "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// A shared-string part holding `items` (each the XML inside one <si>).
inline std::string shared_strings_xml(const std::vector<std::string>& items) {
  // Cells refer to these strings by position, counted from 0.
  std::string xml = std::string("<sst xmlns=\"") + kMainNamespace + "\">";
  for (const std::string& item : items) xml += "<si>" + item + "</si>";
  return xml + "</sst>";
}

// The parts of a one-sheet workbook; shared strings only when given.
inline std::vector<Entry> workbook_entries(const std::string& sheet, const std::string& shared_strings = {}) {
  std::string types = kRelationshipTypes;
  // The parts link up by id: the sheet's r:id "rId1" is looked up in xl/_rels/workbook.xml.rels,
  // whose targets are relative to xl/.
  std::vector<Entry> entries = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           types + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + types +
                              "\"><sheets><sheet name=\"Feuil1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           types + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           (shared_strings.empty()
                ? std::string()
                : "<Relationship Id=\"rId2\" Type=\"" + types + "/sharedStrings\" Target=\"sharedStrings.xml\"/>") +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  // Tied to the same condition as the rId2 relationship above, so neither appears without the
  // other.
  if (!shared_strings.empty()) entries.push_back({"xl/sharedStrings.xml", shared_strings});
  return entries;
}

inline std::string workbook_bytes(const std::string& sheet, const std::string& shared_strings = {},
                                  bool deflate = false) {
  return zip_bytes(workbook_entries(sheet, shared_strings), deflate);
}

}  // namespace tavo_import::testing
