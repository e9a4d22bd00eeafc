#include "l10n/s_en.h"

// Shared by several screens

QString SEn::error() const {
    return QStringLiteral("Error");
}

QString SEn::skip() const {
    return QStringLiteral("Skip");
}

// Account forms: login, sign-up, password reset, login prompts and gates, account guard

QString SEn::logIn() const {
    return QStringLiteral("Log in");
}

QString SEn::signUp() const {
    return QStringLiteral("Sign up");
}

QString SEn::dontHaveAnAccount() const {
    return QStringLiteral("Don't have an account? ");
}

QString SEn::emailHint() const {
    return QStringLiteral("john.smith@example.com");
}

QString SEn::enterEmailAddress() const {
    return QStringLiteral("Enter email address");
}

QString SEn::enterValidEmailAddress() const {
    return QStringLiteral("Enter a valid email address");
}

QString SEn::enterPassword() const {
    return QStringLiteral("Enter password");
}

QString SEn::passwordHint() const {
    return QStringLiteral("••••••••");
}

QString SEn::passwordAtLeastSixCharacters() const {
    return QStringLiteral("Password must be at least 6 characters");
}

QString SEn::confirmPassword() const {
    return QStringLiteral("Confirm password");
}

QString SEn::passwordsDoNotMatch() const {
    return QStringLiteral("Passwords do not match");
}

QString SEn::passwordDoesNotMeetRequirements() const {
    return QStringLiteral("Password does not meet all requirements");
}

QString SEn::newPassword() const {
    return QStringLiteral("New password");
}

QString SEn::setNewPassword() const {
    return QStringLiteral("Set new password");
}

QString SEn::changePassword() const {
    return QStringLiteral("Change password");
}

QString SEn::forgotYourPassword() const {
    return QStringLiteral("Forgot your password?");
}

QString SEn::unexpectedErrorTryAgain() const {
    return QStringLiteral("An unexpected error occurred. Please try again.");
}

QString SEn::errorSendingCode() const {
    return QStringLiteral("Error sending code.");
}

QString SEn::byContinuingYouAccept() const {
    return QStringLiteral("By continuing, you accept ");
}

QString SEn::privacyPolicy() const {
    return QStringLiteral("Privacy Policy");
}

QString SEn::consentAnd() const {
    return QStringLiteral(" and ");
}

QString SEn::termsOfUse() const {
    return QStringLiteral("Terms of Use");
}

// Password checklist: sign-up and new-password screens

QString SEn::passwordRequirements() const {
    return QStringLiteral("Password requirements:");
}

QString SEn::minimumNineCharacters() const {
    return QStringLiteral("Minimum 9 characters");
}

QString SEn::uppercaseLetter() const {
    return QStringLiteral("Uppercase letter (A-Z)");
}

QString SEn::lowercaseLetter() const {
    return QStringLiteral("Lowercase letter (a-z)");
}

QString SEn::specialCharacter() const {
    return QStringLiteral("Special character (!@#$%...)");
}

// Update dialog

QString SEn::newVersionAvailable() const {
    return QStringLiteral("New version available");
}

QString SEn::newAppVersionIsAvailable(const QString &version) const {
    return QStringLiteral("A new version of the app (") + version + QStringLiteral(") is available.");
}

QString SEn::updateForLatestFeatures() const {
    return QStringLiteral("Update the app to use the latest features and fixes.");
}

QString SEn::downloadLatestVersion() const {
    return QStringLiteral("Download latest version");
}

QString SEn::later() const {
    return QStringLiteral("Later");
}

// Time-zone settings screen

QString SEn::timezone() const {
    return QStringLiteral("Timezone");
}

QString SEn::datesShownInSelectedTimeZone() const {
    return QStringLiteral("All dates and times in the app will be displayed in the selected time zone.");
}

QString SEn::searchTimeZone() const {
    return QStringLiteral("Search time zone...");
}

QString SEn::defaultDevice() const {
    return QStringLiteral("Default (device)");
}

QString SEn::usesDeviceTimezone() const {
    return QStringLiteral("Uses device timezone");
}

QString SEn::usingDeviceDefaultTimeZone() const {
    return QStringLiteral("Using device default time zone");
}

QString SEn::timezoneChangedTo(const QString &zoneName) const {
    return QStringLiteral("Timezone changed to: ") + zoneName;
}

// Scenario cards of the macro-event screens

QString SEn::equalToForecast() const {
    return QStringLiteral("Equal to forecast");
}

QString SEn::lowerThanForecast() const {
    return QStringLiteral("Lower than forecast");
}

QString SEn::higherThanForecast() const {
    return QStringLiteral("Higher than forecast");
}

// Account guard screen

QString SEn::checkingAccountStatus() const {
    return QStringLiteral("Checking account status...");
}

QString SEn::yourAccountHasBeenDeleted() const {
    return QStringLiteral("Your account has been deleted");
}

QString SEn::regainAccessContactUs() const {
    return QStringLiteral("If you want to regain access, contact us via email:");
}

// Legal disclaimer screen

QString SEn::legalWarningTitle() const {
    return QStringLiteral("⚠️ Important Legal Warning");
}

QString SEn::legalWarningInformationalOnly() const {
    return QStringLiteral(
        "Prezentowane treści mają wyłącznie charakter informacyjny i prezentują opinie własne autora. Treści te "
        "sporządzone zostały rzetelnie, z należytą starannością i nie stanowią podstawy do podejmowania decyzji "
        "inwestycyjnych, porady inwestycyjnej ani badań inwestycyjnych w rozumieniu art. 36 Rozporządzenia "
        "Delegowanego Komisji (UE) 2017/565 z dnia 25 kwietnia 2016 r. uzupełniającego dyrektywę Parlamentu "
        "Europejskiego i Rady 2014/65/UE w odniesieniu do wymogów organizacyjnych i warunków prowadzenia działalności "
        "przez firmy inwestycyjne.");
}

QString SEn::legalWarningNoLiability() const {
    return QStringLiteral(
        "Autor, organizator oraz podmioty biorące udział w wydarzeniu nie ponoszą odpowiedzialności za wszelkie szkody "
        "poniesione w związku z wykorzystaniem niniejszych treści i decyzjami podejmowanymi na ich podstawie.");
}

QString SEn::readTheFullText() const {
    return QStringLiteral("Read the full text");
}

QString SEn::iAcceptAndContinue() const {
    return QStringLiteral("I accept and continue");
}

QString SEn::tradingInvolvesRisk() const {
    return QStringLiteral("Trading involves the risk of capital loss. Never invest more than you can afford to lose.");
}

// Login screen

QString SEn::enterYourLoginCredentials() const {
    return QStringLiteral("Enter your login credentials");
}

QString SEn::email() const {
    return QStringLiteral("Email");
}

QString SEn::password() const {
    return QStringLiteral("Password");
}

QString SEn::loginErrorTryAgain() const {
    return QStringLiteral("Login error. Please try again.");
}

// Login prompts and gate screens

QString SEn::logInToViewContent() const {
    return QStringLiteral("Log in to view content");
}

QString SEn::logInToViewArticle() const {
    return QStringLiteral("Log in to view article");
}

QString SEn::freeAccessToPublicAnalyses() const {
    return QStringLiteral("Free access to public analyses, progress tracking and synchronization");
}

QString SEn::logInToContinue() const {
    return QStringLiteral("Log in to continue");
}

QString SEn::sectionAvailableAfterLoggingIn() const {
    return QStringLiteral("This section is available after logging in. Log in or create an account to continue.");
}

QString SEn::cancel() const {
    return QStringLiteral("Cancel");
}

// Sign-up screen

QString SEn::createAccount() const {
    return QStringLiteral("Create account");
}

QString SEn::fillOutTheForm() const {
    return QStringLiteral("Fill out the form to get started");
}

QString SEn::firstNameLabel() const {
    return QStringLiteral("First name *");
}

QString SEn::lastNameLabel() const {
    return QStringLiteral("Last name *");
}

QString SEn::emailRequiredLabel() const {
    return QStringLiteral("Email *");
}

QString SEn::passwordRequiredLabel() const {
    return QStringLiteral("Password *");
}

QString SEn::confirmPasswordRequiredLabel() const {
    return QStringLiteral("Confirm password *");
}

QString SEn::referralCodeOptional() const {
    return QStringLiteral("Referral code (optional)");
}

QString SEn::referralCodeHint() const {
    return QStringLiteral("e.g. TRADING");
}

QString SEn::alreadyHaveAnAccount() const {
    return QStringLiteral("Already have an account? ");
}

QString SEn::enterFirstName() const {
    return QStringLiteral("Enter first name");
}

QString SEn::firstNameAtLeastTwoCharacters() const {
    return QStringLiteral("First name must be at least 2 characters");
}

QString SEn::enterLastName() const {
    return QStringLiteral("Enter last name");
}

QString SEn::lastNameAtLeastTwoCharacters() const {
    return QStringLiteral("Last name must be at least 2 characters");
}

QString SEn::mustAcceptPrivacyAndTerms() const {
    return QStringLiteral("You must accept the Privacy Policy and Terms of Use to continue.");
}

QString SEn::registrationErrorTryAgain() const {
    return QStringLiteral("Registration error. Please try again.");
}

QString SEn::checkInboxAndConfirmEmail() const {
    return QStringLiteral("Check your inbox and confirm your email.");
}

// Recovery-link password reset screen

QString SEn::resetPassword() const {
    return QStringLiteral("Reset password");
}

QString SEn::enterNewPasswordForYourAccount() const {
    return QStringLiteral("Enter a new password for your account");
}

QString SEn::enterNewPassword() const {
    return QStringLiteral("Enter new password");
}

QString SEn::resetLinkInvalidOrExpired() const {
    return QStringLiteral("The password reset link is invalid or expired. Request a new link.");
}

QString SEn::passwordChangedSuccessfully() const {
    return QStringLiteral("Password was changed successfully!");
}

QString SEn::resetLinkExpired() const {
    return QStringLiteral("The password reset link has expired. Request a new link.");
}

QString SEn::passwordTooWeak() const {
    return QStringLiteral("Password is too weak. Use at least 9 characters with an uppercase letter (A-Z), a lowercase "
                          "letter (a-z) and a special character (!@#$%^&*(),.?\":{}|<>).");
}

QString SEn::passwordChangeError(const QString &message) const {
    return QStringLiteral("Password change error: ") + message;
}

QString SEn::passwordChangeUnknownError() const {
    return QStringLiteral("Password change error: Unknown error");
}

// Forgot password, step 1: e-mail

QString SEn::enterEmailToReceiveResetCode() const {
    return QStringLiteral("Enter your email address and we will send you a verification code to reset your password.");
}

QString SEn::codeConfirmsPasswordChange() const {
    return QStringLiteral("We will send a verification code to your email to confirm the password change.");
}

QString SEn::emailAddress() const {
    return QStringLiteral("Email address");
}

QString SEn::sendCode() const {
    return QStringLiteral("Send code");
}

QString SEn::verificationCodeSent() const {
    return QStringLiteral("Verification code sent.");
}

// Forgot password, step 2: verification code

QString SEn::enterVerificationCode() const {
    return QStringLiteral("Enter verification code");
}

QString SEn::verificationCodeSentTo(const QString &email) const {
    return QStringLiteral("We sent a verification code to:\n") + email;
}

QString SEn::verifyCode() const {
    return QStringLiteral("Verify code");
}

QString SEn::resendCode() const {
    return QStringLiteral("Resend code");
}

QString SEn::enterFullVerificationCode() const {
    return QStringLiteral("Enter the full verification code");
}

QString SEn::invalidVerificationCode() const {
    return QStringLiteral("Invalid verification code");
}

QString SEn::codeSentAgain() const {
    return QStringLiteral("Code has been sent again.");
}

QString SEn::errorOccurredTryAgain() const {
    return QStringLiteral("An error occurred. Please try again.");
}

// Forgot password, step 3: new password

QString SEn::enterNewPasswordMeetingRequirements() const {
    return QStringLiteral("Enter a new password that meets all requirements.");
}

QString SEn::enterPasswordAgain() const {
    return QStringLiteral("Enter password again");
}

QString SEn::savePassword() const {
    return QStringLiteral("Save password");
}

QString SEn::passwordChangedLoggingIn() const {
    return QStringLiteral("Password changed. Logging in...");
}

QString SEn::loggedInSuccessfully() const {
    return QStringLiteral("Logged in successfully!");
}

QString SEn::passwordChangedLogInAgain() const {
    return QStringLiteral("Password changed. Please log in again.");
}

QString SEn::passwordResetErrorTryAgain() const {
    return QStringLiteral("Password reset error. Please try again.");
}

// Main navigation screen

QString SEn::setYourNickname() const {
    return QStringLiteral("Set your nickname to use all app features");
}

// Sidebar: the views of the main screen (the coach tour titles its views with these too)

QString SEn::dashboardView() const {
    return QStringLiteral("Dashboard");
}

QString SEn::signalsView() const {
    return QStringLiteral("Signals");
}

QString SEn::blogView() const {
    return QStringLiteral("Blog");
}

QString SEn::educationView() const {
    return QStringLiteral("Education");
}

QString SEn::socialView() const {
    return QStringLiteral("Social");
}

QString SEn::journalView() const {
    return QStringLiteral("Journal");
}

QString SEn::depthMapView() const {
    return QStringLiteral("DepthMap");
}

QString SEn::adminView() const {
    return QStringLiteral("Admin");
}

QString SEn::profileView() const {
    return QStringLiteral("Profile");
}

QString SEn::collapseSidebar() const {
    return QStringLiteral("Collapse");
}

// Onboarding intro slides

QString SEn::welcomeToOrvanta() const {
    return QStringLiteral("Welcome to\nORVANTA");
}

QString SEn::welcomeBody() const {
    return QStringLiteral(
        "Created by a trader, for traders. Education for beginners, professional tools and data for active traders, "
        "and a community of conscious traders ready to achieve results in the financial markets.");
}

QString SEn::whatIsTrading() const {
    return QStringLiteral("What is Trading?");
}

QString SEn::whatIsTradingBody() const {
    return QStringLiteral("Trading is buying and selling financial instruments – currencies, indices, commodities – to "
                          "profit from price movements. Millions of people around the world use it as an additional or "
                          "primary source of income. With the right knowledge and tools, you can too.");
}

QString SEn::whyOrvanta() const {
    return QStringLiteral("Why ORVANTA?");
}

QString SEn::whyOrvantaBody() const {
    return QStringLiteral("The founder of ORVANTA has been a trader since 2020. We deliver quality analyses and solid "
                          "knowledge that will not only teach you how to trade, but help you understand the mechanics "
                          "of the market – so you can trade with a real edge over other players.");
}

QString SEn::ready() const {
    return QStringLiteral("Ready?");
}

QString SEn::readyBody() const {
    return QStringLiteral("We'll now show you what's inside our app and how to use it to your advantage.");
}

QString SEn::next() const {
    return QStringLiteral("Next");
}

QString SEn::letsGo() const {
    return QStringLiteral("Let's go!");
}

// Onboarding coach tour

QString SEn::dashboardTourDescription() const {
    return QStringLiteral("Your dashboard – key market data, analyses and tools all in one place.");
}

QString SEn::blogTourDescription() const {
    return QStringLiteral("Articles and weekly analyses – read, learn and keep up with the markets.");
}

QString SEn::educationTourDescription() const {
    return QStringLiteral("Learn trading step by step – quizzes, exercises and video courses.");
}

QString SEn::socialTourDescription() const {
    return QStringLiteral("Community – chat rooms, live trading sessions and trader rankings.");
}

QString SEn::tapAnywhereToContinue() const {
    return QStringLiteral("Tap anywhere to continue");
}

QString SEn::tourCalendarTitle() const {
    return QStringLiteral("Macro Calendar");
}

QString SEn::tourCalendarDescription() const {
    return QStringLiteral("Today's high-impact economic events that move the markets.");
}

QString SEn::tourFearGreedTitle() const {
    return QStringLiteral("Fear & Greed");
}

QString SEn::tourFearGreedDescription() const {
    return QStringLiteral("Market sentiment indicator – check whether fear or greed is driving the market.");
}

QString SEn::tourNewsroomTitle() const {
    return QStringLiteral("Newsroom");
}

QString SEn::tourNewsroomDescription() const {
    return QStringLiteral("Latest market news – stay on top of what's moving the markets.");
}

QString SEn::tourAnalysisTitle() const {
    return QStringLiteral("Latest Analyses");
}

QString SEn::tourAnalysisDescription() const {
    return QStringLiteral("Latest market analyses from the Orvanta team.");
}

QString SEn::tourPerformanceTitle() const {
    return QStringLiteral("Your Progress");
}

QString SEn::tourPerformanceDescription() const {
    return QStringLiteral("Your level, streak and stats – track your growth as a trader.");
}

QString SEn::tourChecklistTitle() const {
    return QStringLiteral("Trader Checklist");
}

QString SEn::tourChecklistDescription() const {
    return QStringLiteral("Daily routine – complete tasks and build good trading habits.");
}

QString SEn::tourBlogTitle() const {
    return QStringLiteral("Blog & Analyses");
}

QString SEn::tourBlogDescription() const {
    return QStringLiteral("Educational articles, market news and instrument analyses are published here every day — "
                          "follow and stay up to date.");
}

QString SEn::tourQuizzesTitle() const {
    return QStringLiteral("Quizzes");
}

QString SEn::tourQuizzesDescription() const {
    return QStringLiteral("Test your knowledge across multiple categories.");
}

QString SEn::tourTrainingTitle() const {
    return QStringLiteral("Training");
}

QString SEn::tourTrainingDescription() const {
    return QStringLiteral("Pattern recognition and Buy/Sell exercises.");
}

QString SEn::tourCoursesTitle() const {
    return QStringLiteral("Courses");
}

QString SEn::tourCoursesDescription() const {
    return QStringLiteral("Step-by-step video courses from basics to advanced.");
}

QString SEn::tourStreakRankingTitle() const {
    return QStringLiteral("Streak Ranking");
}

QString SEn::tourStreakRankingDescription() const {
    return QStringLiteral("Compete with other traders – who has the longest streak?");
}

QString SEn::tourChatRoomsTitle() const {
    return QStringLiteral("Chat Rooms");
}

QString SEn::tourChatRoomsDescription() const {
    return QStringLiteral("Chat rooms – discuss trades with other traders in real time.");
}

QString SEn::tourTradingRoomsTitle() const {
    return QStringLiteral("Trading Rooms");
}

QString SEn::tourTradingRoomsDescription() const {
    return QStringLiteral("Live trading sessions with Velko, Brastow and Orvanta AI.");
}

QString SEn::youreAllSet() const {
    return QStringLiteral("You're all set!");
}

QString SEn::youKnowTheWholeApp() const {
    return QStringLiteral("You now know the whole app. Time to trade!");
}

QString SEn::letsTrade() const {
    return QStringLiteral("Let's trade!");
}

// Dashboard: hero strip

QString SEn::phasePreMarket() const {
    return QStringLiteral("PRE-MARKET");
}

QString SEn::phaseSession() const {
    return QStringLiteral("SESSION");
}

QString SEn::phasePostMarket() const {
    return QStringLiteral("POST-MARKET");
}

QString SEn::opening() const {
    return QStringLiteral("opening");
}

QString SEn::closing() const {
    return QStringLiteral("closing");
}

QString SEn::totalUsers(int count) const {
    return QString::number(count) + QStringLiteral(" users");
}

// Dashboard: market panels

QString SEn::marketBrief() const {
    return QStringLiteral("Market Brief");
}

QString SEn::macroCalendar() const {
    return QStringLiteral("Macro Calendar");
}

QString SEn::noHighImpactEventsToday() const {
    return QStringLiteral("No high-impact events today");
}

QString SEn::viewAllEvents(int count) const {
    return QStringLiteral("View all ") + QString::number(count) + QStringLiteral(" events");
}

QString SEn::fearGreedIndex() const {
    return QStringLiteral("Fear & Greed Index");
}

QString SEn::loading() const {
    return QStringLiteral("Loading...");
}

QString SEn::previousClose() const {
    return QStringLiteral("Prev");
}

QString SEn::weekAgo() const {
    return QStringLiteral("1W");
}

QString SEn::monthAgo() const {
    return QStringLiteral("1M");
}

QString SEn::yearAgo() const {
    return QStringLiteral("1Y");
}

QString SEn::newsroom() const {
    return QStringLiteral("Newsroom");
}

QString SEn::noRecentNews() const {
    return QStringLiteral("No recent news");
}

QString SEn::fedWatch() const {
    return QStringLiteral("FED Watch");
}

QString SEn::currentRate() const {
    return QStringLiteral("Current rate");
}

QString SEn::rateCut() const {
    return QStringLiteral("Cut");
}

QString SEn::rateHold() const {
    return QStringLiteral("Hold");
}

QString SEn::rateHike() const {
    return QStringLiteral("Hike");
}

QString SEn::latestAnalysis() const {
    return QStringLiteral("Latest Analysis");
}

QString SEn::noAnalysesAvailable() const {
    return QStringLiteral("No analyses available");
}

// Dashboard: performance panel

QString SEn::performance() const {
    return QStringLiteral("Performance");
}

QString SEn::logInToSeeYourStats() const {
    return QStringLiteral("Log in to see your stats");
}

QString SEn::levelBadge(int level) const {
    return QStringLiteral("Lvl ") + QString::number(level);
}

QString SEn::levelMax() const {
    return QStringLiteral("MAX");
}

QString SEn::userTitleLegend() const {
    return QStringLiteral("Legend");
}

QString SEn::userTitleEliteTrader() const {
    return QStringLiteral("Elite Trader");
}

QString SEn::userTitleMaster() const {
    return QStringLiteral("Master");
}

QString SEn::userTitleExpert() const {
    return QStringLiteral("Expert");
}

QString SEn::userTitleAdvanced() const {
    return QStringLiteral("Advanced");
}

QString SEn::userTitlePractitioner() const {
    return QStringLiteral("Practitioner");
}

QString SEn::userTitleBeginner() const {
    return QStringLiteral("Beginner");
}

QString SEn::userTitleNovice() const {
    return QStringLiteral("Novice");
}

QString SEn::streak() const {
    return QStringLiteral("Streak");
}

QString SEn::daysInARow() const {
    return QStringLiteral("days in a row");
}

QString SEn::journal() const {
    return QStringLiteral("Journal");
}

QString SEn::entriesUnit() const {
    return QStringLiteral("entries");
}

QString SEn::quizzes() const {
    return QStringLiteral("Quizzes");
}

QString SEn::pointsUnit() const {
    return QStringLiteral("points");
}

QString SEn::lessons() const {
    return QStringLiteral("Lessons");
}

QString SEn::completedUnit() const {
    return QStringLiteral("completed");
}

QString SEn::community() const {
    return QStringLiteral("Community");
}

QString SEn::messagesUnit() const {
    return QStringLiteral("messages");
}

// Dashboard: trader-routine checklist

QString SEn::checklist() const {
    return QStringLiteral("Checklist");
}

QString SEn::checkedMarketToday() const {
    return QStringLiteral("I checked What's on the market today");
}

QString SEn::checkedHighImpactReports() const {
    return QStringLiteral("I checked HIGH impact reports");
}

QString SEn::knowWhenNotToTrade() const {
    return QStringLiteral("I know when I do NOT trade");
}

QString SEn::checkedKeyZones() const {
    return QStringLiteral("I checked key zones");
}

QString SEn::entryTimeframeAlignedWithSystem() const {
    return QStringLiteral("Entry timeframe aligned with system");
}

QString SEn::thereIsATrigger() const {
    return QStringLiteral("There is a trigger (reaction, impulse, rejection)");
}

QString SEn::knowExactStopLoss() const {
    return QStringLiteral("I know the exact SL (technical)");
}

QString SEn::knowWhereToTakePartial() const {
    return QStringLiteral("I know where I take partial");
}

QString SEn::knowWhenBreakEven() const {
    return QStringLiteral("I know when BE");
}

QString SEn::knowWhenNotToMovePosition() const {
    return QStringLiteral("I know when I do NOT move the position");
}

QString SEn::stopLossNoRevengeTrade() const {
    return QStringLiteral("If SL → I close and do NOT revenge trade");
}

QString SEn::takeProfitNoRush() const {
    return QStringLiteral("If TP → I don't look for entry right away");
}

QString SEn::tradeLoggedInJournal() const {
    return QStringLiteral("Trade logged in journal");
}

// Dashboard: journal panel (titled with journal())

QString SEn::logInToTrackJournal() const {
    return QStringLiteral("Log in to track journal");
}

QString SEn::noTradesToday() const {
    return QStringLiteral("No trades today");
}

QString SEn::today() const {
    return QStringLiteral("Today");
}

QString SEn::entryCount(int count) const {
    return QString::number(count) + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

QString SEn::winRate() const {
    return QStringLiteral("Win rate");
}

QString SEn::profitLoss() const {
    return QStringLiteral("PnL");
}

QString SEn::trades() const {
    return QStringLiteral("Trades");
}

QString SEn::overallStats() const {
    return QStringLiteral("Overall stats");
}

QString SEn::totalTrades() const {
    return QStringLiteral("Total trades");
}

QString SEn::totalPnl() const {
    return QStringLiteral("Total PnL");
}

QString SEn::pipsThisMonth() const {
    return QStringLiteral("Pips this month");
}

// Dashboard: position calculator

QString SEn::positionCalculator() const {
    return QStringLiteral("Position Calculator");
}

QString SEn::accountCapital() const {
    return QStringLiteral("Account capital ($)");
}

QString SEn::riskPercent() const {
    return QStringLiteral("Risk (%)");
}

QString SEn::stopLossPips() const {
    return QStringLiteral("Stop Loss (pips)");
}

QString SEn::pipsSuffix() const {
    return QStringLiteral("pips");
}

QString SEn::calculate() const {
    return QStringLiteral("Calculate");
}

QString SEn::lotSize() const {
    return QStringLiteral("Lot size");
}

QString SEn::riskUsd() const {
    return QStringLiteral("Risk USD");
}

QString SEn::valuePerPip() const {
    return QStringLiteral("Value/pip");
}

QString SEn::perPip() const {
    return QStringLiteral("/pip");
}

// Newsroom dialog (titled with newsroom())

QString SEn::noNewsAvailable() const {
    return QStringLiteral("No news available");
}
