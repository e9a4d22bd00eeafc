#pragma once

#include "l10n/s.h"

// The Polish string table.
class SPl final : public S {
public:
    SPl() = default;

    bool isPolish() const override { return true; }

    // Shared by several screens
    QString error() const override;
    QString skip() const override;

    // Account forms: login, sign-up, password reset, login prompts and gates, account guard
    QString logIn() const override;
    QString signUp() const override;
    QString dontHaveAnAccount() const override;
    QString emailHint() const override;
    QString enterEmailAddress() const override;
    QString enterValidEmailAddress() const override;
    QString enterPassword() const override;
    QString passwordHint() const override;
    QString passwordAtLeastSixCharacters() const override;
    QString confirmPassword() const override;
    QString passwordsDoNotMatch() const override;
    QString passwordDoesNotMeetRequirements() const override;
    QString newPassword() const override;
    QString setNewPassword() const override;
    QString changePassword() const override;
    QString forgotYourPassword() const override;
    QString unexpectedErrorTryAgain() const override;
    QString errorSendingCode() const override;
    QString byContinuingYouAccept() const override;
    QString privacyPolicy() const override;
    QString consentAnd() const override;
    QString termsOfUse() const override;

    // Password checklist: sign-up and new-password screens
    QString passwordRequirements() const override;
    QString minimumNineCharacters() const override;
    QString uppercaseLetter() const override;
    QString lowercaseLetter() const override;
    QString specialCharacter() const override;

    // Update dialog
    QString newVersionAvailable() const override;
    QString newAppVersionIsAvailable(const QString &version) const override;
    QString updateForLatestFeatures() const override;
    QString downloadLatestVersion() const override;
    QString later() const override;

    // Time-zone settings screen
    QString timezone() const override;
    QString datesShownInSelectedTimeZone() const override;
    QString searchTimeZone() const override;
    QString defaultDevice() const override;
    QString usesDeviceTimezone() const override;
    QString usingDeviceDefaultTimeZone() const override;
    QString timezoneChangedTo(const QString &zoneName) const override;

    // Scenario cards of the macro-event screens
    QString equalToForecast() const override;
    QString lowerThanForecast() const override;
    QString higherThanForecast() const override;

    // Account guard screen
    QString checkingAccountStatus() const override;
    QString yourAccountHasBeenDeleted() const override;
    QString regainAccessContactUs() const override;

    // Legal disclaimer screen
    QString legalWarningTitle() const override;
    QString legalWarningInformationalOnly() const override;
    QString legalWarningNoLiability() const override;
    QString readTheFullText() const override;
    QString iAcceptAndContinue() const override;
    QString tradingInvolvesRisk() const override;

    // Login screen
    QString enterYourLoginCredentials() const override;
    QString email() const override;
    QString password() const override;
    QString loginErrorTryAgain() const override;

    // Login prompts and gate screens
    QString logInToViewContent() const override;
    QString logInToViewArticle() const override;
    QString freeAccessToPublicAnalyses() const override;
    QString logInToContinue() const override;
    QString sectionAvailableAfterLoggingIn() const override;
    QString cancel() const override;

    // Sign-up screen
    QString createAccount() const override;
    QString fillOutTheForm() const override;
    QString firstNameLabel() const override;
    QString lastNameLabel() const override;
    QString emailRequiredLabel() const override;
    QString passwordRequiredLabel() const override;
    QString confirmPasswordRequiredLabel() const override;
    QString referralCodeOptional() const override;
    QString referralCodeHint() const override;
    QString alreadyHaveAnAccount() const override;
    QString enterFirstName() const override;
    QString firstNameAtLeastTwoCharacters() const override;
    QString enterLastName() const override;
    QString lastNameAtLeastTwoCharacters() const override;
    QString mustAcceptPrivacyAndTerms() const override;
    QString registrationErrorTryAgain() const override;
    QString checkInboxAndConfirmEmail() const override;

    // Recovery-link password reset screen
    QString resetPassword() const override;
    QString enterNewPasswordForYourAccount() const override;
    QString enterNewPassword() const override;
    QString resetLinkInvalidOrExpired() const override;
    QString passwordChangedSuccessfully() const override;
    QString resetLinkExpired() const override;
    QString passwordTooWeak() const override;
    QString passwordChangeError(const QString &message) const override;
    QString passwordChangeUnknownError() const override;

    // Forgot password, step 1: e-mail
    QString enterEmailToReceiveResetCode() const override;
    QString codeConfirmsPasswordChange() const override;
    QString emailAddress() const override;
    QString sendCode() const override;
    QString verificationCodeSent() const override;

    // Forgot password, step 2: verification code
    QString enterVerificationCode() const override;
    QString verificationCodeSentTo(const QString &email) const override;
    QString verifyCode() const override;
    QString resendCode() const override;
    QString enterFullVerificationCode() const override;
    QString invalidVerificationCode() const override;
    QString codeSentAgain() const override;
    QString errorOccurredTryAgain() const override;

    // Forgot password, step 3: new password
    QString enterNewPasswordMeetingRequirements() const override;
    QString enterPasswordAgain() const override;
    QString savePassword() const override;
    QString passwordChangedLoggingIn() const override;
    QString loggedInSuccessfully() const override;
    QString passwordChangedLogInAgain() const override;
    QString passwordResetErrorTryAgain() const override;

    // Main navigation screen
    QString setYourNickname() const override;

    // Sidebar: the views of the main screen (the coach tour titles its views with these too)
    QString dashboardView() const override;
    QString signalsView() const override;
    QString blogView() const override;
    QString educationView() const override;
    QString socialView() const override;
    QString journalView() const override;
    QString depthMapView() const override;
    QString adminView() const override;
    QString profileView() const override;
    QString collapseSidebar() const override;

    // Onboarding intro slides
    QString welcomeToOrvanta() const override;
    QString welcomeBody() const override;
    QString whatIsTrading() const override;
    QString whatIsTradingBody() const override;
    QString whyOrvanta() const override;
    QString whyOrvantaBody() const override;
    QString ready() const override;
    QString readyBody() const override;
    QString next() const override;
    QString letsGo() const override;

    // Onboarding coach tour
    QString dashboardTourDescription() const override;
    QString blogTourDescription() const override;
    QString educationTourDescription() const override;
    QString socialTourDescription() const override;
    QString tapAnywhereToContinue() const override;
    QString tourCalendarTitle() const override;
    QString tourCalendarDescription() const override;
    QString tourFearGreedTitle() const override;
    QString tourFearGreedDescription() const override;
    QString tourNewsroomTitle() const override;
    QString tourNewsroomDescription() const override;
    QString tourAnalysisTitle() const override;
    QString tourAnalysisDescription() const override;
    QString tourPerformanceTitle() const override;
    QString tourPerformanceDescription() const override;
    QString tourChecklistTitle() const override;
    QString tourChecklistDescription() const override;
    QString tourBlogTitle() const override;
    QString tourBlogDescription() const override;
    QString tourQuizzesTitle() const override;
    QString tourQuizzesDescription() const override;
    QString tourTrainingTitle() const override;
    QString tourTrainingDescription() const override;
    QString tourCoursesTitle() const override;
    QString tourCoursesDescription() const override;
    QString tourStreakRankingTitle() const override;
    QString tourStreakRankingDescription() const override;
    QString tourChatRoomsTitle() const override;
    QString tourChatRoomsDescription() const override;
    QString tourTradingRoomsTitle() const override;
    QString tourTradingRoomsDescription() const override;
    QString youreAllSet() const override;
    QString youKnowTheWholeApp() const override;
    QString letsTrade() const override;

    // Dashboard: hero strip
    QString phasePreMarket() const override;
    QString phaseSession() const override;
    QString phasePostMarket() const override;
    QString opening() const override;
    QString closing() const override;
    QString totalUsers(int count) const override;

    // Dashboard: market panels
    QString marketBrief() const override;
    QString macroCalendar() const override;
    QString noHighImpactEventsToday() const override;
    QString viewAllEvents(int count) const override;
    QString fearGreedIndex() const override;
    QString loading() const override;
    QString previousClose() const override;
    QString weekAgo() const override;
    QString monthAgo() const override;
    QString yearAgo() const override;
    QString newsroom() const override;
    QString noRecentNews() const override;
    QString fedWatch() const override;
    QString currentRate() const override;
    QString rateCut() const override;
    QString rateHold() const override;
    QString rateHike() const override;
    QString latestAnalysis() const override;
    QString noAnalysesAvailable() const override;

    // Dashboard: performance panel
    QString performance() const override;
    QString logInToSeeYourStats() const override;
    QString levelBadge(int level) const override;
    QString levelMax() const override;
    QString userTitleLegend() const override;
    QString userTitleEliteTrader() const override;
    QString userTitleMaster() const override;
    QString userTitleExpert() const override;
    QString userTitleAdvanced() const override;
    QString userTitlePractitioner() const override;
    QString userTitleBeginner() const override;
    QString userTitleNovice() const override;
    QString streak() const override;
    QString daysInARow() const override;
    QString journal() const override;
    QString entriesUnit() const override;
    QString quizzes() const override;
    QString pointsUnit() const override;
    QString lessons() const override;
    QString completedUnit() const override;
    QString community() const override;
    QString messagesUnit() const override;

    // Dashboard: trader-routine checklist
    QString checklist() const override;
    QString checkedMarketToday() const override;
    QString checkedHighImpactReports() const override;
    QString knowWhenNotToTrade() const override;
    QString checkedKeyZones() const override;
    QString entryTimeframeAlignedWithSystem() const override;
    QString thereIsATrigger() const override;
    QString knowExactStopLoss() const override;
    QString knowWhereToTakePartial() const override;
    QString knowWhenBreakEven() const override;
    QString knowWhenNotToMovePosition() const override;
    QString stopLossNoRevengeTrade() const override;
    QString takeProfitNoRush() const override;
    QString tradeLoggedInJournal() const override;

    // Dashboard: journal panel (titled with journal())
    QString logInToTrackJournal() const override;
    QString noTradesToday() const override;
    QString today() const override;
    QString entryCount(int count) const override;
    QString winRate() const override;
    QString profitLoss() const override;
    QString trades() const override;
    QString overallStats() const override;
    QString totalTrades() const override;
    QString totalPnl() const override;
    QString pipsThisMonth() const override;

    // Dashboard: position calculator
    QString positionCalculator() const override;
    QString accountCapital() const override;
    QString riskPercent() const override;
    QString stopLossPips() const override;
    QString pipsSuffix() const override;
    QString calculate() const override;
    QString lotSize() const override;
    QString riskUsd() const override;
    QString valuePerPip() const override;
    QString perPip() const override;

    // Newsroom dialog (titled with newsroom())
    QString noNewsAvailable() const override;
};
