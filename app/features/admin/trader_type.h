#pragma once

// The in-house traders whose signals the admin signal manager handles. The manager passes one
// with each signal it hands to the close-signal dialog.
enum class TraderType {
    velko, // the first trader
};
