#pragma once

#include <stdexcept>

namespace depth_map {

// What the exchange client raises: a refused or failed request, a status other than 200, or a
// message or answer that does not have the exchange's format.
class ExchangeError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace depth_map
