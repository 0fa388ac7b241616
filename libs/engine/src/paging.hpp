#pragma once
// The failure of a shop whose paging does not move forward.

#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"

namespace tavo_engine {

// A shop that announces more without moving forward would be asked for the
// same page for ever; the run ends instead, having applied nothing.
inline tavo_core::AppError paging_stalled(std::string_view resource) {
  return tavo_core::AppError::server(std::string(resource) + " : la pagination n'avance pas");
}

}  // namespace tavo_engine
