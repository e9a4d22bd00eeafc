// The profile screen's in-place editor of the community profile: the form's values, the country
// picker, the guard against leaving unsaved edits, and the save.
#include "screens/profile_screen.h"

#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "screens/profile_kit.h"
#include "screens/profile_parts.h"
#include "screens/profile_texts.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

using Theme = OrvantaTheme;
using profile_rules::ProfileForm;
using profile_rules::textsFor;

void ProfileScreen::prefillFormFromProfile() {
    _form = ProfileForm::from(_data->socialProfile());
    _initialForm = _form;
    writeFormToFields();
    _hasUnsavedChanges = false;
    refreshHeader();
}

void ProfileScreen::writeFormToFields() {
    _nicknameField->setText(_form.nickname);
    _bioField->setText(_form.bio);
    _strategyField->setText(_form.strategy);
    _instrumentChips->setChosen(_form.instruments);
    _sessionChips->setChosen(_form.sessions);
    {
        const QSignalBlocker block(_visibleSwitch);
        _visibleSwitch->setChecked(_form.visible);
    }
    refreshCountryRow();
}

void ProfileScreen::checkForUnsavedChanges() {
    const bool changed = _form.differsFrom(_initialForm);
    if (changed == _hasUnsavedChanges)
        return;
    _hasUnsavedChanges = changed;
    refreshHeader();
}

void ProfileScreen::startEditing() {
    _isEditingProfile = true;
    refreshSection();
}

void ProfileScreen::endEditing() {
    _isEditingProfile = false;
    _hasUnsavedChanges = false;
    refreshSection();
}

void ProfileScreen::toggleChip(QStringList &chosen, const QString &option, bool on) {
    chosen = profile_rules::withChoice(chosen, option, on);
    _instrumentChips->setChosen(_form.instruments);
    _sessionChips->setChosen(_form.sessions);
    checkForUnsavedChanges();
}

QCoro::Task<> ProfileScreen::openCountryPicker() {
    QPointer<ProfileScreen> self(this);
    const QString language = S::of(this).isPolish() ? QStringLiteral("pl") : QStringLiteral("en");
    // The sheet's own choice closes it, so the choice needs to know the sheet.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto *sheet =
        new profile_parts::CountryPickerSheet(language, _form.countryCode, [self, sheetRef](const QString &code) {
            if (self) {
                self->_form.countryCode = code;
                self->refreshCountryRow();
                self->checkForUnsavedChanges();
            }
            if (*sheetRef)
                closeBottomSheet(*sheetRef);
        });
    *sheetRef = sheet;
    BottomSheetOptions options;
    options.barrierOpacity = 0.87;
    options.heightFraction = 0.7;
    options.accessibleName = QStringLiteral("Country picker");
    co_await showModalBottomSheet(this, sheet, options);
}

QCoro::Task<> ProfileScreen::cancelEditing() {
    QPointer<ProfileScreen> self(this);
    if (!_hasUnsavedChanges) {
        endEditing();
        co_return;
    }
    const bool mayLeave = co_await onWillPop();
    if (self && mayLeave)
        endEditing();
}

QCoro::Task<bool> ProfileScreen::onWillPop() {
    if (!_isEditingProfile || !_hasUnsavedChanges)
        co_return true;
    QPointer<ProfileScreen> self(this);
    QFrame *dialog = profile_parts::leaveDialog(textsFor(S::of(this).isPolish()));
    BarrierDialogOptions options;
    options.barrierOpacity = 0.7;
    options.maxWidth = 440;
    const QVariant answer = co_await showBarrierDialog(this, dialog, options);
    if (!self || !answer.isValid())
        co_return false;
    if (answer.toInt() == int(profile_parts::LeaveChoice::Discard)) {
        prefillFormFromProfile();
        endEditing();
        co_return true;
    }
    // Leaving waits for the save: a refused save (a taken nickname) keeps the member in the form
    // with its message.
    co_return co_await saveSocialProfile();
}

QCoro::Task<bool> ProfileScreen::saveSocialProfile() {
    QPointer<ProfileScreen> self(this);
    const std::optional<QString> userId = currentUserId();
    const QString memberId = _auth && _auth->userProfile ? _auth->userProfile->memberId : QString();
    if (!userId || memberId.isEmpty())
        co_return false;
    const bool polish = S::of(this).isPolish();
    const std::optional<QString> failure = co_await ProfileData::saveProfile(_form, *userId, memberId, polish);
    if (failure) {
        if (self)
            showMessage(*failure, Theme::error);
        co_return false;
    }
    if (!self)
        co_return true;
    co_await loadProfile();
    if (!self)
        co_return true;
    _isEditingProfile = false;
    prefillFormFromProfile();
    refreshSection();
    showMessage(textsFor(polish).profileSaved, Theme::secondary);
    co_return true;
}

QCoro::Task<> ProfileScreen::requestClose() {
    if (isOwnRoute())
        co_await closeOwnPage();
}

QCoro::Task<bool> ProfileScreen::closeOwnPage() {
    QPointer<ProfileScreen> self(this);
    const bool mayLeave = co_await onWillPop();
    if (!self || !mayLeave)
        co_return false;
    Navigator *navigator = Navigator::maybeOf(self);
    if (navigator && navigator->currentRoute() && navigator->currentRoute()->page == self)
        navigator->maybePop();
    co_return true;
}

void ProfileScreen::scrollToNicknameField() {
    prefillFormFromProfile();
    startEditing();
    profile_rules::retryOnFrames(this, nicknameHintTries, [this] {
        if (!_nicknameField->isVisible() || _nicknameField->height() <= 0)
            return false;
        QScrollBar *bar = _scroll->verticalScrollBar();
        const int fieldTop = _nicknameField->mapTo(_scroll->widget(), QPoint(0, 0)).y();
        const int target = profile_rules::nicknameScrollTarget(fieldTop, _scroll->viewport()->height(), bar->minimum(),
                                                               bar->maximum());
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(500);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        _nicknameField->lineEdit()->setFocus();
        showMessage(S::of(this).setYourNickname(), Theme::primary, 5000);
        return true;
    });
}
