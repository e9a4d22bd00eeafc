#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

// Starts a task that nobody awaits. An error it ends with is an uncaught asynchronous error: it
// goes to the process-wide handler (the platform error hook) instead of vanishing.
void runDetached(QCoro::Task<> task);

// Installs the handler for errors of detached tasks; answers the previous one.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
