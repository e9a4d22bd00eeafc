#include "utils/email_list.h"

EmailList::EmailList(const char *configured) : _configured(QString::fromUtf8(configured)) {
    reset();
}

void EmailList::set(const QStringList &emails) {
    _emails = normalised(emails);
}

void EmailList::reset() {
    _emails = normalised(_configured.split(u','));
}

QStringList EmailList::normalised(const QStringList &emails) {
    QStringList out;
    for (const QString &e : emails) {
        const QString clean = e.trimmed().toLower();
        if (!clean.isEmpty())
            out.append(clean);
    }
    return out;
}
