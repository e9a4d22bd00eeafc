#pragma once

class QNetworkAccessManager;

// The one network manager of the requests to outside services (not the back end). Redirects are
// never followed on their own: a caller that follows one does so by hand, so a header such as a
// bearer token never travels to an address it was not meant for. Owned by the application, so
// that it goes before the event loop's objects do.
QNetworkAccessManager &outsideNetwork();
