// JSON forms of the bulk write's report and progress.

#include "tavo_base/json.hpp"
#include "tavo_engine/bulk_run.hpp"

namespace tavo_engine {

namespace json = tavo_base::json;

// The pointer parameter is unnamed and never read: its type alone picks the overload, so a null
// pointer of the right type is enough.
const json::Kind& tavo_json_kind(const LineResult*) {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid for callers.
  static const json::Record<LineResult> kind{
      "LineResult",
      json::field("id", &LineResult::id),
      json::field("status", &LineResult::status),
      json::field("message", &LineResult::message),
      json::field("current", &LineResult::current),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const RunReport*) {
  // `answer_lost` has no entry here, so it stays with the C++ caller and never reaches the JSON.
  static const json::Record<RunReport> kind{
      "RunReport",
      json::field("ok", &RunReport::ok),
      json::field("conflicts", &RunReport::conflicts),
      json::field("errors", &RunReport::errors),
      json::field("notSent", &RunReport::not_sent),
      json::field("stopped", &RunReport::stopped),
      json::field("problems", &RunReport::problems),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const BulkProgress*) {
  // `batch` counts from 1: with 1200 rows at 500 a batch, the second answer gives done 1000, total
  // 1200, batch 2, batches 3.
  static const json::Record<BulkProgress> kind{
      "BulkProgress",
      json::field("done", &BulkProgress::done),
      json::field("total", &BulkProgress::total),
      json::field("batch", &BulkProgress::batch),
      json::field("batches", &BulkProgress::batches),
  };
  return kind;
}

}  // namespace tavo_engine
