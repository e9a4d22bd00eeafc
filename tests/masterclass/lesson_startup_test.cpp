// Start-up never pays for the lesson content: launching the UI builds no module; the first reader
// of a category does. Needs a process of its own (test_masterclass_startup runs it alone).

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/inactivity_service.h"
#include "startup/orvanta_app.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::runTask;

TEST(MasterclassStartUp, LaunchingTheUiBuildsNoLessonContent) {
    if (::testing::GTEST_FLAG(filter) != "MasterclassStartUp.*")
        GTEST_SKIP() << "other tests of this program read the course; test_masterclass_startup runs this alone";
    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    InactivityService inactivity;
    LocaleProvider locale;
    runTask(inactivity.init(&auth));
    {
        OrvantaApp app(&auth, &inactivity, &locale);
        app.resize(800, 600);
        app.show();
        pump(100);
        EXPECT_EQ(MasterclassContentLoader::builtCount(), 0);
    }
    // The first reader builds the whole category at once.
    EXPECT_EQ(getAllPodstawyModules().size(), podstawyModuleIds().size());
    EXPECT_EQ(MasterclassContentLoader::builtCount(), podstawyModuleIds().size());
}
