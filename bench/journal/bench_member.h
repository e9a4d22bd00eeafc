#pragma once

#include <QString>

// A fresh member of the running local back end (the env file named by ORVANTA_BACKEND_ENV, else
// the test fixture's), made by the service and signed in on the process-wide client; ends the
// process with a message when no back end runs. Answers the member's e-mail and user id.
struct BenchMember {
    QString email;
    QString password;
    QString userId;
};
BenchMember signedInBenchMember(const char *benchName);
