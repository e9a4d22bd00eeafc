#pragma once

// The longest texts the account forms accept. Names go into the account's metadata, which every
// access token carries: a pasted novel would make the member's tokens too large to send.
namespace field_limits {

constexpr int name = 50;
constexpr int email = 254;
constexpr int password = 72;
constexpr int referralCode = 32;

} // namespace field_limits
