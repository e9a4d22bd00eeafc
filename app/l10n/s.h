#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

class QWidget;

// The string tables: every text that screens of the app core, the account flows and the main screen show,
// one getter per text (a function where the text embeds a value), in Polish (SPl) and English (SEn).
// Texts that exist in one language only, and log lines, are not here.
//
// Getters are grouped by the screen that shows them; texts that several screens share come first.
// Later features add their own groups.
class S {
public:
    virtual ~S() = default;
    S(const S &) = delete;
    S &operator=(const S &) = delete;

    // The table for a widget: Polish when its locale's language is Polish, else English. The root component
    // sets the resolved locale on the root widget and Qt hands it down to every child. A null context uses
    // the default locale.
    static const S &of(const QWidget *context);
    // The table for a language code: "pl" gives Polish, any other code English.
    static const S &forLanguage(QStringView code);
    // Whether a table exists for the locale's language (English or Polish). QLocale has already mapped
    // deprecated language codes to their current form.
    static bool isSupported(const QLocale &locale);

    virtual bool isPolish() const = 0;

    // Shared by several screens
    virtual QString error() const = 0;
    virtual QString skip() const = 0;

    // Account forms: login, sign-up, password reset, login prompts and gates, account guard
    virtual QString logIn() const = 0;
    virtual QString signUp() const = 0;
    virtual QString dontHaveAnAccount() const = 0;
    // The example address in the e-mail fields.
    virtual QString emailHint() const = 0;
    virtual QString enterEmailAddress() const = 0;
    virtual QString enterValidEmailAddress() const = 0;
    virtual QString enterPassword() const = 0;
    virtual QString passwordHint() const = 0;
    virtual QString passwordAtLeastSixCharacters() const = 0;
    virtual QString confirmPassword() const = 0;
    virtual QString passwordsDoNotMatch() const = 0;
    virtual QString passwordDoesNotMeetRequirements() const = 0;
    virtual QString newPassword() const = 0;
    virtual QString setNewPassword() const = 0;
    virtual QString changePassword() const = 0;
    virtual QString forgotYourPassword() const = 0;
    virtual QString unexpectedErrorTryAgain() const = 0;
    virtual QString errorSendingCode() const = 0;
    // The consent line: lead, link, joiner, link. The link words read the same in both languages.
    virtual QString byContinuingYouAccept() const = 0;
    virtual QString privacyPolicy() const = 0;
    virtual QString consentAnd() const = 0;
    virtual QString termsOfUse() const = 0;

    // Password checklist: sign-up and new-password screens
    virtual QString passwordRequirements() const = 0;
    virtual QString minimumNineCharacters() const = 0;
    virtual QString uppercaseLetter() const = 0;
    virtual QString lowercaseLetter() const = 0;
    virtual QString specialCharacter() const = 0;

    // Update dialog
    virtual QString newVersionAvailable() const = 0;
    virtual QString newAppVersionIsAvailable(const QString &version) const = 0;
    virtual QString updateForLatestFeatures() const = 0;
    virtual QString downloadLatestVersion() const = 0;
    virtual QString later() const = 0;

    // Time-zone settings screen
    virtual QString timezone() const = 0;
    virtual QString datesShownInSelectedTimeZone() const = 0;
    virtual QString searchTimeZone() const = 0;
    virtual QString defaultDevice() const = 0;
    virtual QString usesDeviceTimezone() const = 0;
    virtual QString usingDeviceDefaultTimeZone() const = 0;
    virtual QString timezoneChangedTo(const QString &zoneName) const = 0;

    // Scenario cards of the macro-event screens
    virtual QString equalToForecast() const = 0;
    virtual QString lowerThanForecast() const = 0;
    virtual QString higherThanForecast() const = 0;

    // Account guard screen
    virtual QString checkingAccountStatus() const = 0;
    virtual QString yourAccountHasBeenDeleted() const = 0;
    virtual QString regainAccessContactUs() const = 0;

    // Legal disclaimer screen
    virtual QString legalWarningTitle() const = 0;
    // The warning itself is the same Polish text in both languages, in two paragraphs.
    virtual QString legalWarningInformationalOnly() const = 0;
    virtual QString legalWarningNoLiability() const = 0;
    virtual QString readTheFullText() const = 0;
    virtual QString iAcceptAndContinue() const = 0;
    virtual QString tradingInvolvesRisk() const = 0;

    // Login screen
    virtual QString enterYourLoginCredentials() const = 0;
    virtual QString email() const = 0;
    virtual QString password() const = 0;
    virtual QString loginErrorTryAgain() const = 0;

    // Login prompts and gate screens
    virtual QString logInToViewContent() const = 0;
    virtual QString logInToViewArticle() const = 0;
    virtual QString freeAccessToPublicAnalyses() const = 0;
    virtual QString logInToContinue() const = 0;
    virtual QString sectionAvailableAfterLoggingIn() const = 0;
    virtual QString cancel() const = 0;

    // Sign-up screen
    virtual QString createAccount() const = 0;
    virtual QString fillOutTheForm() const = 0;
    virtual QString firstNameLabel() const = 0;
    virtual QString lastNameLabel() const = 0;
    virtual QString emailRequiredLabel() const = 0;
    virtual QString passwordRequiredLabel() const = 0;
    virtual QString confirmPasswordRequiredLabel() const = 0;
    virtual QString referralCodeOptional() const = 0;
    virtual QString referralCodeHint() const = 0;
    virtual QString alreadyHaveAnAccount() const = 0;
    virtual QString enterFirstName() const = 0;
    virtual QString firstNameAtLeastTwoCharacters() const = 0;
    virtual QString enterLastName() const = 0;
    virtual QString lastNameAtLeastTwoCharacters() const = 0;
    virtual QString mustAcceptPrivacyAndTerms() const = 0;
    virtual QString registrationErrorTryAgain() const = 0;
    virtual QString checkInboxAndConfirmEmail() const = 0;

    // Recovery-link password reset screen
    virtual QString resetPassword() const = 0;
    virtual QString enterNewPasswordForYourAccount() const = 0;
    virtual QString enterNewPassword() const = 0;
    virtual QString resetLinkInvalidOrExpired() const = 0;
    virtual QString passwordChangedSuccessfully() const = 0;
    virtual QString resetLinkExpired() const = 0;
    virtual QString passwordTooWeak() const = 0;
    // Followed by the authentication service's message as it came.
    virtual QString passwordChangeError(const QString &message) const = 0;
    virtual QString passwordChangeUnknownError() const = 0;

    // Forgot password, step 1: e-mail
    virtual QString enterEmailToReceiveResetCode() const = 0;
    virtual QString codeConfirmsPasswordChange() const = 0;
    virtual QString emailAddress() const = 0;
    virtual QString sendCode() const = 0;
    virtual QString verificationCodeSent() const = 0;

    // Forgot password, step 2: verification code
    virtual QString enterVerificationCode() const = 0;
    // The e-mail goes on its own line.
    virtual QString verificationCodeSentTo(const QString &email) const = 0;
    virtual QString verifyCode() const = 0;
    virtual QString resendCode() const = 0;
    virtual QString enterFullVerificationCode() const = 0;
    virtual QString invalidVerificationCode() const = 0;
    virtual QString codeSentAgain() const = 0;
    virtual QString errorOccurredTryAgain() const = 0;

    // Forgot password, step 3: new password
    virtual QString enterNewPasswordMeetingRequirements() const = 0;
    virtual QString enterPasswordAgain() const = 0;
    virtual QString savePassword() const = 0;
    virtual QString passwordChangedLoggingIn() const = 0;
    virtual QString loggedInSuccessfully() const = 0;
    virtual QString passwordChangedLogInAgain() const = 0;
    virtual QString passwordResetErrorTryAgain() const = 0;

    // Main navigation screen
    virtual QString setYourNickname() const = 0;

    // Sidebar: the views of the main screen (the coach tour titles its views with these too)
    virtual QString dashboardView() const = 0;
    virtual QString signalsView() const = 0;
    virtual QString blogView() const = 0;
    virtual QString educationView() const = 0;
    virtual QString socialView() const = 0;
    virtual QString journalView() const = 0;
    virtual QString depthMapView() const = 0;
    virtual QString adminView() const = 0;
    virtual QString profileView() const = 0;
    virtual QString collapseSidebar() const = 0;

    // Onboarding intro slides
    virtual QString welcomeToOrvanta() const = 0;
    virtual QString welcomeBody() const = 0;
    virtual QString whatIsTrading() const = 0;
    virtual QString whatIsTradingBody() const = 0;
    virtual QString whyOrvanta() const = 0;
    virtual QString whyOrvantaBody() const = 0;
    virtual QString ready() const = 0;
    virtual QString readyBody() const = 0;
    virtual QString next() const = 0;
    virtual QString letsGo() const = 0;

    // Onboarding coach tour
    // Introduction cards of the toured views.
    virtual QString dashboardTourDescription() const = 0;
    virtual QString blogTourDescription() const = 0;
    virtual QString educationTourDescription() const = 0;
    virtual QString socialTourDescription() const = 0;
    virtual QString tapAnywhereToContinue() const = 0;
    // Highlighted sections.
    virtual QString tourCalendarTitle() const = 0;
    virtual QString tourCalendarDescription() const = 0;
    virtual QString tourFearGreedTitle() const = 0;
    virtual QString tourFearGreedDescription() const = 0;
    virtual QString tourNewsroomTitle() const = 0;
    virtual QString tourNewsroomDescription() const = 0;
    virtual QString tourAnalysisTitle() const = 0;
    virtual QString tourAnalysisDescription() const = 0;
    virtual QString tourPerformanceTitle() const = 0;
    virtual QString tourPerformanceDescription() const = 0;
    virtual QString tourChecklistTitle() const = 0;
    virtual QString tourChecklistDescription() const = 0;
    virtual QString tourBlogTitle() const = 0;
    virtual QString tourBlogDescription() const = 0;
    virtual QString tourQuizzesTitle() const = 0;
    virtual QString tourQuizzesDescription() const = 0;
    virtual QString tourTrainingTitle() const = 0;
    virtual QString tourTrainingDescription() const = 0;
    virtual QString tourCoursesTitle() const = 0;
    virtual QString tourCoursesDescription() const = 0;
    virtual QString tourStreakRankingTitle() const = 0;
    virtual QString tourStreakRankingDescription() const = 0;
    virtual QString tourChatRoomsTitle() const = 0;
    virtual QString tourChatRoomsDescription() const = 0;
    virtual QString tourTradingRoomsTitle() const = 0;
    virtual QString tourTradingRoomsDescription() const = 0;
    // Completion dialog.
    virtual QString youreAllSet() const = 0;
    virtual QString youKnowTheWholeApp() const = 0;
    virtual QString letsTrade() const = 0;

    // Dashboard: hero strip
    // Market phases read the same in both languages.
    virtual QString phasePreMarket() const = 0;
    virtual QString phaseSession() const = 0;
    virtual QString phasePostMarket() const = 0;
    virtual QString opening() const = 0;
    virtual QString closing() const = 0;
    virtual QString totalUsers(int count) const = 0;

    // Dashboard: market panels
    virtual QString marketBrief() const = 0;
    virtual QString macroCalendar() const = 0;
    virtual QString noHighImpactEventsToday() const = 0;
    virtual QString viewAllEvents(int count) const = 0;
    virtual QString fearGreedIndex() const = 0;
    virtual QString loading() const = 0;
    // Fear-and-greed history: previous close, a week, a month and a year ago.
    virtual QString previousClose() const = 0;
    virtual QString weekAgo() const = 0;
    virtual QString monthAgo() const = 0;
    virtual QString yearAgo() const = 0;
    virtual QString newsroom() const = 0;
    virtual QString noRecentNews() const = 0;
    virtual QString fedWatch() const = 0;
    virtual QString currentRate() const = 0;
    virtual QString rateCut() const = 0;
    virtual QString rateHold() const = 0;
    virtual QString rateHike() const = 0;
    virtual QString latestAnalysis() const = 0;
    virtual QString noAnalysesAvailable() const = 0;

    // Dashboard: performance panel
    virtual QString performance() const = 0;
    virtual QString logInToSeeYourStats() const = 0;
    virtual QString levelBadge(int level) const = 0;
    virtual QString levelMax() const = 0;
    // The user's title by overall level, highest first.
    virtual QString userTitleLegend() const = 0;
    virtual QString userTitleEliteTrader() const = 0;
    virtual QString userTitleMaster() const = 0;
    virtual QString userTitleExpert() const = 0;
    virtual QString userTitleAdvanced() const = 0;
    virtual QString userTitlePractitioner() const = 0;
    virtual QString userTitleBeginner() const = 0;
    virtual QString userTitleNovice() const = 0;
    // Stat rows: label, then the unit after the value.
    virtual QString streak() const = 0;
    virtual QString daysInARow() const = 0;
    virtual QString journal() const = 0;
    virtual QString entriesUnit() const = 0;
    virtual QString quizzes() const = 0;
    virtual QString pointsUnit() const = 0;
    virtual QString lessons() const = 0;
    virtual QString completedUnit() const = 0;
    virtual QString community() const = 0;
    virtual QString messagesUnit() const = 0;

    // Dashboard: trader-routine checklist
    virtual QString checklist() const = 0;
    virtual QString checkedMarketToday() const = 0;
    virtual QString checkedHighImpactReports() const = 0;
    virtual QString knowWhenNotToTrade() const = 0;
    virtual QString checkedKeyZones() const = 0;
    virtual QString entryTimeframeAlignedWithSystem() const = 0;
    virtual QString thereIsATrigger() const = 0;
    virtual QString knowExactStopLoss() const = 0;
    virtual QString knowWhereToTakePartial() const = 0;
    virtual QString knowWhenBreakEven() const = 0;
    virtual QString knowWhenNotToMovePosition() const = 0;
    virtual QString stopLossNoRevengeTrade() const = 0;
    virtual QString takeProfitNoRush() const = 0;
    virtual QString tradeLoggedInJournal() const = 0;

    // Dashboard: journal panel (titled with journal())
    virtual QString logInToTrackJournal() const = 0;
    virtual QString noTradesToday() const = 0;
    virtual QString today() const = 0;
    // Today's entries: the count, a space and the word, singular only for one.
    virtual QString entryCount(int count) const = 0;
    virtual QString winRate() const = 0;
    virtual QString profitLoss() const = 0;
    virtual QString trades() const = 0;
    virtual QString overallStats() const = 0;
    virtual QString totalTrades() const = 0;
    virtual QString totalPnl() const = 0;
    virtual QString pipsThisMonth() const = 0;

    // Dashboard: position calculator
    virtual QString positionCalculator() const = 0;
    virtual QString accountCapital() const = 0;
    virtual QString riskPercent() const = 0;
    virtual QString stopLossPips() const = 0;
    virtual QString pipsSuffix() const = 0;
    virtual QString calculate() const = 0;
    virtual QString lotSize() const = 0;
    virtual QString riskUsd() const = 0;
    virtual QString valuePerPip() const = 0;
    // After the dollar value per pip.
    virtual QString perPip() const = 0;

    // Newsroom dialog (titled with newsroom())
    virtual QString noNewsAvailable() const = 0;

protected:
    S() = default;
};

// The table for a supported locale (see S::isSupported); any other language is a programming error and
// throws std::invalid_argument.
const S &lookupS(const QLocale &locale);
