#include "test_support.h"

#include "core/log.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace testing_support {

namespace {

// Sleeps until an event arrives, at most `ms` and never more than a few milliseconds (a condition may turn on
// another thread's work, which posts no event), handling what arrived; the caller then handles what that set
// off. A wait that polled instead would hold a core the back end and the tests beside it need.
void awaitEvents(qint64 ms) {
    if (ms <= 0)
        return;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(int(std::min<qint64>(ms, 5)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    // At least a few passes whatever the time: a queued call that queues another (a tap's action that
    // rebuilds a panel, whose layout shows it) needs one pass per hop, and on a loaded machine one pass
    // can outlast `ms`.
    int passes = 0;
    do {
        if (passes >= 4)
            awaitEvents(ms - timer.elapsed());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside a running loop deleteLater() waits for this explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++passes;
    } while (timer.elapsed() < ms || passes < 4);
}

bool waitUntil(const std::function<bool()> &condition, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        awaitEvents(limitMs + 1 - timer.elapsed());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QString saveScreenshot(QWidget *widget, const QString &name) {
    QString dir = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    widget->ensurePolished();
    if (!widget->isVisible())
        widget->show();
    pump(50);
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    // Light compression (zlib level 1): a quarter less time per screenshot than the default level, for
    // files a tenth larger.
    widget->grab().save(path, "PNG", 80);
    return path;
}

TemporaryPreferences::TemporaryPreferences()
    : _previous(QFileInfo(Preferences::instance().filePath()).absolutePath()) {
    Preferences::useDirectory(_dir.path());
}

TemporaryPreferences::~TemporaryPreferences() {
    Preferences::useDirectory(_previous);
}

LogCapture::LogCapture() {
    _previous = Log::setSink([this](const QString &line) { _lines.append(line); });
}

LogCapture::~LogCapture() {
    Log::setSink(std::move(_previous));
}

bool LogCapture::contains(const QString &text) const {
    for (const QString &line : _lines)
        if (line.contains(text))
            return true;
    return false;
}

} // namespace testing_support
