// The import file reader on 50 MiB files: peak resident memory (VmHWM) and
// read time, one process per file so that each peak is its own, beside the
// floors measured in the same process:
//
//   memory  the process with the file's bytes loaded (the bytes must be
//           held: the reader works on them in place); the peak's growth
//           over it is what the read took, shown beside the file's size;
//   time    delimited text: one pass that splits the text at separators and
//           line ends, keeping nothing; workbook: inflating the sheet part,
//           parsing nothing. Medians of five reads and five floors.
//
// Two more floors show what no reader can avoid: a text file's bytes
// written once to fresh memory (on a virtual machine each new page costs a
// fault that may outweigh the pass itself), and a workbook's sheet inflated
// and parsed by Expat with no handler (the general parser the reader falls
// back on; its own scanner reads plain sheets).
//
// A workbook's part inflates on a thread of its own while the reader scans
// it: its read time is the time taken, its CPU time both threads' work.
//
// Files: a realistic product list (200,000 rows) in Windows-1252 and in
// UTF-8, one-character cells (200 a row), and a workbook of 200,000 rows with a shared-string
// table. Run by hand in a release build.

#include <expat.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tavo_import/read.hpp"
#include "tavo_import/testing/workbook.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kTarget = 50u << 20;

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// The CPU time the process has taken, every thread's, in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](timeval time) {
    return static_cast<double>(time.tv_sec) + (static_cast<double>(time.tv_usec) / 1e6);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's peak resident set, in bytes.
std::size_t peak_rss() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// The file's bytes in one buffer of their size, as the import receives them.
std::string file_text(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const char* const kWords[] = {"téléphone", "café", "crème", "lin", "nappe", "boîte", "été",
                              "coton",     "bleu", "rouge", "mug", "grand", "petit", "thé"};

// The same text in Windows-1252 (the words hold Latin-1 letters only).
std::string windows_1252(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == 0xC3 && i + 1 < utf8.size()) {
      out.push_back(static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40));
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

// A product list as a back office exports it, in UTF-8.
std::string realistic_utf8_csv() {
  std::mt19937 random(7);
  std::string text =
      "R\xC3\xA9"
      "f\xC3\xA9rence;Nom;Description;Prix TTC;Stock;Marque;Cat\xC3\xA9gories\r\n";
  constexpr std::size_t kRows = 200000;
  // Each accented letter loses a byte in Windows-1252.
  std::size_t row_bytes = kTarget / kRows * 115 / 100;
  for (std::size_t i = 0; i < kRows; ++i) {
    std::size_t start = text.size();
    text += "REF-" + std::to_string(100000 + i) + ";";
    for (int w = 0; w < 3; ++w) text += std::string(kWords[random() % 14]) + (w < 2 ? " " : ";");
    text += "\"";
    while (text.size() - start < row_bytes - 60) text += std::string(kWords[random() % 14]) + " ";
    text += "\";" + std::to_string(random() % 100) + "," + std::to_string(random() % 100) + ";" +
            std::to_string(random() % 500) + ";Marque " + std::to_string(random() % 40) + ";Maison > " +
            kWords[random() % 14] + "|Jardin\r\n";
  }
  return text;
}

std::string realistic_csv() { return windows_1252(realistic_utf8_csv()); }

std::string one_character_csv() {
  std::string row;
  for (int i = 0; i < 200; ++i) row += i == 0 ? "a" : ";a";
  row += "\n";
  std::string text;
  while (text.size() + row.size() <= kTarget) text += row;
  return text;
}

// "A" for column 0, "AA" for column 26.
std::string column_letters(int column) {
  std::string letters;
  for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + ((rest - 1) % 26)));
  }
  return letters;
}

// Shared strings as spreadsheet applications write them; cells mix texts,
// prices and quantities.
std::string workbook() {
  std::mt19937 random(11);
  constexpr std::size_t kRows = 200000;
  constexpr int kColumns = 36;
  std::vector<std::string> strings;
  for (int i = 0; i < 60000; ++i) {
    strings.push_back("<t>" + std::string(kWords[random() % 14]) + " " + std::to_string(random()) + "</t>");
  }
  std::string sheet;
  sheet.reserve(kRows * kColumns * 40);
  for (std::size_t r = 1; r <= kRows + 1; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < kColumns; ++c) {
      std::string ref = column_letters(c) + std::to_string(r);
      if (c % 3 == 0) {
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(random() % strings.size()) + "</v></c>";
      } else if (c % 3 == 1) {
        sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(random() % 100000) + "." + std::to_string(random() % 100) +
                 "</v></c>";
      } else {
        sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(random() % 1000000) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  return tavo_import::testing::workbook_bytes(tavo_import::testing::sheet_xml(sheet),
                                              tavo_import::testing::shared_strings_xml(strings), true);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The floor of a text file: split it, keep nothing.
std::size_t split_fields(std::string_view text) {
  std::size_t fields = 0;
  for (char c : text) {
    if (c == ';' || c == '\n') ++fields;
  }
  return fields;
}

// Calls `chunk` with each inflated piece of a workbook's sheet.
template <class Chunk>
void each_sheet_chunk(const std::string& bytes, Chunk chunk) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_file_t* file = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
  std::vector<char> buffer(std::size_t{64} << 10);
  for (zip_int64_t got; (got = zip_fread(file, buffer.data(), buffer.size())) > 0;) {
    chunk(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  zip_fclose(file);
  zip_discard(archive);
}

// The floor of a workbook: inflate its sheet, parse nothing.
std::size_t inflate_sheet(const std::string& bytes) {
  std::size_t total = 0;
  each_sheet_chunk(bytes, [&total](std::string_view chunk) { total += chunk.size(); });
  return total;
}

// The fresh-memory floor of a text file: its bytes written once to a new
// buffer, as any table of its cells must be (in 2 MiB pages, as the reader
// asks for them).
std::size_t write_fresh(std::string_view bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  std::size_t size = (bytes.size() + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, size);
  madvise(memory, size, MADV_HUGEPAGE);
  std::memcpy(memory, bytes.data(), bytes.size());
  auto middle = static_cast<std::size_t>(static_cast<unsigned char*>(memory)[bytes.size() / 2]);
  std::free(memory);
  return middle;
}

// The parser's floor of a workbook: its sheet inflated and parsed, nothing
// kept.
std::size_t parse_sheet(const std::string& bytes) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  std::size_t elements = 0;
  XML_SetUserData(parser, &elements);
  XML_SetElementHandler(
      parser, [](void* data, const char*, const char**) { ++*static_cast<std::size_t*>(data); },
      [](void*, const char*) {});
  each_sheet_chunk(bytes, [parser](std::string_view chunk) {
    XML_Parse(parser, chunk.data(), static_cast<int>(chunk.size()), XML_FALSE);
  });
  XML_Parse(parser, nullptr, 0, XML_TRUE);
  XML_ParserFree(parser);
  return elements;
}

constexpr int kRuns = 5;

// The median time of `runs` calls of `work`.
template <class Work>
double median_seconds(Work work) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    work();
    times.push_back(seconds_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[kRuns / 2];
}

// One file, in this process: load, read, report.
int measure(const fs::path& path, const std::string& label) {
  std::string bytes = file_text(path);
  std::size_t loaded = peak_rss();
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::size_t peak = 0;
  bool failed = false;
  double cpu_before = cpu_seconds();
  double read_time = median_seconds([&] {
    auto table = tavo_import::read(path.filename().string(), bytes);
    peak = std::max(peak, peak_rss());
    if (!table) {
      if (!failed) std::printf("%s: %s\n", label.c_str(), table.error().text().c_str());
      failed = true;
      return;
    }
    rows = (*table)->rows().size();
    columns = (*table)->headers().size();
  });
  if (failed) return 1;

  bool workbook = bytes.starts_with("PK");
  std::size_t pieces = 0;
  double read_cpu = (cpu_seconds() - cpu_before) / kRuns;
  double floor_time = median_seconds([&] { pieces = workbook ? inflate_sheet(bytes) : split_fields(bytes); });
  std::size_t second_pieces = 0;
  double second_floor = median_seconds([&] { second_pieces = workbook ? parse_sheet(bytes) : write_fresh(bytes); });

  std::printf("%s: %.1f MiB, %zu rows x %zu columns (%s)\n", label.c_str(), mib(bytes.size()), rows, columns,
              workbook ? "sheet inflated" : "fields split");
  std::printf("  peak RSS %8.1f MiB   floor (file loaded) %8.1f MiB   ratio %.2f\n", mib(peak), mib(loaded),
              static_cast<double>(peak) / static_cast<double>(loaded));
  std::printf("  growth   %8.1f MiB   file                %8.1f MiB   ratio %.2f\n", mib(peak - loaded),
              mib(bytes.size()), static_cast<double>(peak - loaded) / static_cast<double>(bytes.size()));
  std::printf("  read     %8.2f s     floor %8.2f s (%zu)            ratio %.1f\n", read_time, floor_time, pieces,
              read_time / floor_time);
  std::printf("  cpu      %8.2f s     (mean, every thread)           ratio %.1f\n", read_cpu, read_cpu / floor_time);
  std::printf("           %s %8.2f s (%zu)   ratio %.1f\n",
              workbook ? "floor: sheet inflated and parsed by Expat" : "floor: bytes written to fresh memory",
              second_floor, second_pieces, read_time / second_floor);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --one FILE LABEL measures one file in this process; --write DIR only
  // writes the files (to profile a reader on them).
  if (argc == 4 && std::string(argv[1]) == "--one") return measure(argv[2], argv[3]);
  bool write_only = argc == 3 && std::string(argv[1]) == "--write";

  fs::path dir =
      write_only ? fs::path(argv[2]) : fs::temp_directory_path() / ("vardelle-read-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct File {
    const char* label;
    const char* name;
    std::string (*make)();
  };
  const File files[] = {
      {"realistic CSV, Windows-1252", "produits.csv", realistic_csv},
      {"realistic CSV, UTF-8", "produits-utf8.csv", realistic_utf8_csv},
      {"one-character cells", "cellules.csv", one_character_csv},
      {"workbook, shared strings", "produits.xlsx", workbook},
  };
  std::printf("import file reader on 50 MiB files, one process each\n");
  int status = 0;
  for (const File& file : files) {
    fs::path path = dir / file.name;
    write_file(path, file.make());
    if (write_only) continue;
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", argv[0], "--one", path.c_str(), file.label, static_cast<char*>(nullptr));
      _exit(127);
    }
    int child_status = 0;
    waitpid(child, &child_status, 0);
    if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) status = 1;
    fs::remove(path);
  }
  if (!write_only) fs::remove_all(dir);
  return status;
}
