#pragma once

#include <QCoroTask>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

// The one network manager of the requests to outside services (not the back end), which go through
// fetchOutside (core/outside_request.h). Redirects are
// never followed on their own: a caller that follows one does so by hand, so a header such as a
// bearer token never travels to an address it was not meant for. Owned by the application, so
// that it goes before the event loop's objects do.
QNetworkAccessManager &outsideNetwork();

// Waits until the reply has finished, aborting it once `timeout` has passed; answers whether it finished
// in time. QCoro's own wait with a time-out can resume a wait already gone when the reply finishes in the
// same turn of the loop as the time-out, so the time-out here is a timer owned by the reply.
QCoro::Task<bool> finishedWithin(QNetworkReply *reply, std::chrono::milliseconds timeout);
