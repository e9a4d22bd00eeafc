#pragma once

#include <QString>
#include <QStringList>

// A configured list of account e-mails (the build's comma-separated setting unless replaced),
// kept trimmed and lower-cased without blanks.
class EmailList final {
public:
    explicit EmailList(const char *configured);

    QStringList emails() const { return _emails; }
    // An empty list names nobody.
    void set(const QStringList &emails);
    void reset();

private:
    static QStringList normalised(const QStringList &emails);

    QString _configured;
    QStringList _emails;
};
