// Where the session rests between runs: a file only its owner can read, or the system keyring.

#include "supabase/file_session_storage.h"
#include "supabase/keychain_session_storage.h"
#include "supabase/system_session_storage.h"

#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "printers.h"

#include <sys/stat.h>

using namespace supabase;
using testing_support::runTask;

namespace {

mode_t modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

TEST(FileSessionStorage, WritesAFileOnlyItsOwnerCanRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("nested/folder/session.json");
    FileSessionStorage storage(path);
    EXPECT_FALSE(runTask(storage.load()));

    const mode_t previous = ::umask(0);
    runTask(storage.save("first"));
    runTask(storage.save("second"));
    ::umask(previous);
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(runTask(storage.load()), QByteArray("second"));

    runTask(storage.clear());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(runTask(storage.load()));
    EXPECT_NO_THROW(runTask(storage.clear()));
}

TEST(FileSessionStorage, TightensAFileOthersCouldRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stored");
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    FileSessionStorage storage(path);
    EXPECT_EQ(runTask(storage.load()), QByteArray("stored"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

// Without a session bus no keyring can answer: the private file takes over.
TEST(SystemSessionStorage, FallsBackToThePrivateFileWithoutAKeyring) {
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvanta-test-bus");
    QTemporaryDir dir;
    const QString path = dir.filePath("session.json");
    SystemSessionStorage storage(std::make_shared<KeychainSessionStorage>("OrvantaTest", "no-keyring"),
                                 std::make_shared<FileSessionStorage>(path));
    runTask(storage.save("tokens"));
    EXPECT_FALSE(storage.usesKeychain());
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(runTask(storage.load()), QByteArray("tokens"));
    runTask(storage.clear());
    EXPECT_FALSE(QFile::exists(path));
    if (previous.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
}

} // namespace
