// "orders_lock": preparation locks taken, refreshed or released on the shop
// at once, without a plan or a journal entry.

#include <nlohmann/json.hpp>

#include "orders/orders.hpp"
#include "tavo_base/json.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_engine/bulk_fields.hpp"

namespace tavo_app_lib::orders {

namespace json = tavo_base::json;

// Sets one lock operation on many orders by sending the shop batches of rows, then sorts the
// shop's answers into taken and refused. The lock is written like any other bulk field, with the
// operation's name as its value.
const json::Kind& tavo_json_kind(const LockResult*) {
  static const json::Record<LockResult> kind{"LockResult", json::field("taken", &LockResult::taken),
                                             json::field("refused", &LockResult::refused)};
  return kind;
}

OrdersResult<LockResult> orders_lock(const catalog::Current& current, std::span<const std::uint64_t> ids,
                                     std::string_view op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  // Checked before the first request, so an unknown operation changes nothing on the shop.
  if (op != "take" && op != "refresh" && op != "release") {
    return std::unexpected(AppError::validation("verrou : take, refresh ou release"));
  }
  // The field table names the lock field and the object it belongs to.
  const tavo_engine::BulkField* lock_field = tavo_engine::bulk_field("lock");

  LockResult out;
  // With a chunk of 100, 250 ids would go out as 100, 100 and 50. An empty list sends no request
  // and answers two empty lists.
  for (std::size_t first = 0; first < ids.size(); first += kByIdChunk) {
    tavo_connector::BulkRequest request;
    request.entity = std::string(tavo_engine::entity_name(lock_field->entity));
    request.station = (*session)->shop_profile.station;
    for (const auto id : ids.subspan(first, std::min(kByIdChunk, ids.size() - first))) {
      tavo_connector::BulkRow row;
      row.id = id;
      row.set.emplace(std::string(lock_field->name), tavo_connector::JsonValue(nlohmann::json(std::string(op))));
      request.rows.push_back(std::move(row));
    }
    auto answer = (*session)->shop_connector->bulk(request);
    // The first request that fails ends the call, and no later batch is sent.
    if (!answer) return std::unexpected(static_cast<const AppError&>(answer.error()));
    for (const auto& result : answer->results) {
      if (result.status == tavo_connector::RowStatus::Ok) {
        // `taken` holds each order the shop accepted, for "refresh" and "release" too.
        out.taken.push_back(result.id);
      } else {
        out.refused.emplace_back(result.id, result.message.value_or("refusé"));
      }
    }
  }
  return out;
}

}  // namespace tavo_app_lib::orders
