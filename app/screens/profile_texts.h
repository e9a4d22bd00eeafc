#pragma once

#include <QString>

namespace profile_rules {

// The profile screen's own texts, Polish and English.
struct Texts {
    QString title, loginPrompt, show, hide;
    QString settings, settingsSub, affiliate, affiliateSub, manager, managerSub, sandboxSub, tutorial, tutorialSub,
        logout, logoutSub, admin, adminSub;
    QString avatarFailed, avatarUpdated, avatarErrorPrefix;
    QString formTitle, instruments, sessions, country, strategy, visible, visibleSub, selectCountry, profileError,
        profileSaved;
    QString unsavedTitle, unsavedText, discard, saveChanges;
};

Texts textsFor(bool polish);

} // namespace profile_rules
