// The session in a real system keyring: a private D-Bus session with gnome-keyring's Secret
// Service, started for this program only. Skipped where gnome-keyring is not installed.

#include "supabase/file_session_storage.h"
#include "supabase/keychain_session_storage.h"
#include "supabase/system_session_storage.h"

#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "printers.h"

using namespace supabase;
using testing_support::runTask;

namespace {

class PrivateKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString keyringDaemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        const QString busDaemon = QStandardPaths::findExecutable("dbus-daemon");
        if (keyringDaemon.isEmpty() || busDaemon.isEmpty())
            return;
        home = std::make_unique<QTemporaryDir>();
        QDir(home->path()).mkpath("run");
        QFile::setPermissions(home->filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        bus = std::make_unique<QProcess>();
        bus->start(busDaemon, {"--session", "--print-address=1", "--nofork", "--nopidfile"});
        if (!bus->waitForReadyRead(5000))
            return;
        const QByteArray address = bus->readLine().trimmed();
        // Before anything in this process talks to D-Bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home->path());
        env.insert("XDG_RUNTIME_DIR", home->filePath("run"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address));
        keyring = std::make_unique<QProcess>();
        keyring->setProcessEnvironment(env);
        keyring->start(keyringDaemon, {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring->waitForStarted(5000))
            return;
        keyring->write("keyring-password-of-the-test");
        keyring->closeWriteChannel();
        ready = testing_support::waitUntil([&] { return serviceRegistered(env); }, 10000);
    }

    static void TearDownTestSuite() {
        for (auto *process : {keyring.get(), bus.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000))
                    process->kill();
                process->waitForFinished(3000);
            }
        }
        keyring.reset();
        bus.reset();
        home.reset();
    }

    void SetUp() override {
        if (!ready)
            GTEST_SKIP() << "no gnome-keyring-daemon and dbus-daemon to run a Secret Service";
    }

    static bool serviceRegistered(const QProcessEnvironment &env) {
        QProcess query;
        query.setProcessEnvironment(env);
        query.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.ListNames"});
        query.waitForFinished(3000);
        return query.readAllStandardOutput().contains("org.freedesktop.secrets");
    }

    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<QProcess> bus;
    static inline std::unique_ptr<QProcess> keyring;
    static inline bool ready = false;
};

TEST_F(PrivateKeyring, KeepsTheSessionAsAKeyringEntry) {
    KeychainSessionStorage storage("OrvantaTest", "auth-session http://127.0.0.1:1");
    EXPECT_FALSE(runTask(storage.load()));
    runTask(storage.save(R"({"access_token":"a"})"));
    EXPECT_EQ(runTask(storage.load()), QByteArray(R"({"access_token":"a"})"));
    runTask(storage.save("replaced"));
    EXPECT_EQ(runTask(storage.load()), QByteArray("replaced"));
    runTask(storage.clear());
    EXPECT_FALSE(runTask(storage.load()));
    EXPECT_NO_THROW(runTask(storage.clear()));
}

TEST_F(PrivateKeyring, TakesOverASessionLeftInAFileAndRemovesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.json");
    FileSessionStorage(path).write("from a run without keyring");
    SystemSessionStorage storage(std::make_shared<KeychainSessionStorage>("OrvantaTest", "takeover"),
                                 std::make_shared<FileSessionStorage>(path));

    EXPECT_EQ(runTask(storage.load()), QByteArray("from a run without keyring"));
    runTask(storage.save("renewed"));
    EXPECT_TRUE(storage.usesKeychain());
    EXPECT_FALSE(QFile::exists(path)) << "no token may stay on disk once the keyring holds it";
    EXPECT_EQ(runTask(storage.load()), QByteArray("renewed"));
    runTask(storage.clear());
    EXPECT_FALSE(runTask(storage.load()));
}

} // namespace
