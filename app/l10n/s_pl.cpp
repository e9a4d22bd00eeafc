#include "l10n/s_pl.h"

// Shared by several screens

QString SPl::error() const {
    return QStringLiteral("Błąd");
}

QString SPl::skip() const {
    return QStringLiteral("Pomiń");
}

// Account forms: login, sign-up, password reset, login prompts and gates, account guard

QString SPl::logIn() const {
    return QStringLiteral("Zaloguj się");
}

QString SPl::signUp() const {
    return QStringLiteral("Zarejestruj się");
}

QString SPl::dontHaveAnAccount() const {
    return QStringLiteral("Nie masz konta? ");
}

QString SPl::emailHint() const {
    return QStringLiteral("jan.kowalski@example.com");
}

QString SPl::enterEmailAddress() const {
    return QStringLiteral("Wprowadź adres email");
}

QString SPl::enterValidEmailAddress() const {
    return QStringLiteral("Wprowadź prawidłowy adres email");
}

QString SPl::enterPassword() const {
    return QStringLiteral("Wprowadź hasło");
}

QString SPl::passwordHint() const {
    return QStringLiteral("••••••••");
}

QString SPl::passwordAtLeastSixCharacters() const {
    return QStringLiteral("Hasło musi mieć co najmniej 6 znaków");
}

QString SPl::confirmPassword() const {
    return QStringLiteral("Potwierdź hasło");
}

QString SPl::passwordsDoNotMatch() const {
    return QStringLiteral("Hasła nie są identyczne");
}

QString SPl::passwordDoesNotMeetRequirements() const {
    return QStringLiteral("Hasło nie spełnia wszystkich wymagań");
}

QString SPl::newPassword() const {
    return QStringLiteral("Nowe hasło");
}

QString SPl::setNewPassword() const {
    return QStringLiteral("Ustaw nowe hasło");
}

QString SPl::changePassword() const {
    return QStringLiteral("Zmień hasło");
}

QString SPl::forgotYourPassword() const {
    return QStringLiteral("Zapomniałeś hasła?");
}

QString SPl::unexpectedErrorTryAgain() const {
    return QStringLiteral("Wystąpił nieoczekiwany błąd. Spróbuj ponownie.");
}

QString SPl::errorSendingCode() const {
    return QStringLiteral("Błąd wysyłania kodu.");
}

QString SPl::byContinuingYouAccept() const {
    return QStringLiteral("Kontynuując, akceptujesz ");
}

QString SPl::privacyPolicy() const {
    return QStringLiteral("Privacy Policy");
}

QString SPl::consentAnd() const {
    return QStringLiteral(" i ");
}

QString SPl::termsOfUse() const {
    return QStringLiteral("Terms of Use");
}

// Password checklist: sign-up and new-password screens

QString SPl::passwordRequirements() const {
    return QStringLiteral("Wymagania hasła:");
}

QString SPl::minimumNineCharacters() const {
    return QStringLiteral("Minimum 9 znaków");
}

QString SPl::uppercaseLetter() const {
    return QStringLiteral("Duża litera (A-Z)");
}

QString SPl::lowercaseLetter() const {
    return QStringLiteral("Mała litera (a-z)");
}

QString SPl::specialCharacter() const {
    return QStringLiteral("Znak specjalny (!@#$%...)");
}

// Update dialog

QString SPl::newVersionAvailable() const {
    return QStringLiteral("Nowa wersja dostępna");
}

QString SPl::newAppVersionIsAvailable(const QString &version) const {
    return QStringLiteral("Dostępna jest nowa wersja aplikacji (") + version + QStringLiteral(").");
}

QString SPl::updateForLatestFeatures() const {
    return QStringLiteral("Zaktualizuj aplikację, aby korzystać z najnowszych funkcji i poprawek.");
}

QString SPl::downloadLatestVersion() const {
    return QStringLiteral("Pobierz najnowszą wersję");
}

QString SPl::later() const {
    return QStringLiteral("Później");
}

// Time-zone settings screen

QString SPl::timezone() const {
    return QStringLiteral("Strefa czasowa");
}

QString SPl::datesShownInSelectedTimeZone() const {
    return QStringLiteral("Wszystkie daty i godziny w aplikacji będą wyświetlane w wybranej strefie czasowej.");
}

QString SPl::searchTimeZone() const {
    return QStringLiteral("Szukaj strefy czasowej...");
}

QString SPl::defaultDevice() const {
    return QStringLiteral("Domyślna (urządzenie)");
}

QString SPl::usesDeviceTimezone() const {
    return QStringLiteral("Używa strefy czasowej urządzenia");
}

QString SPl::usingDeviceDefaultTimeZone() const {
    return QStringLiteral("Używana jest domyślna strefa czasowa urządzenia");
}

QString SPl::timezoneChangedTo(const QString &zoneName) const {
    return QStringLiteral("Strefa czasowa zmieniona na: ") + zoneName;
}

// Scenario cards of the macro-event screens

QString SPl::equalToForecast() const {
    return QStringLiteral("Zgodny z prognozą");
}

QString SPl::lowerThanForecast() const {
    return QStringLiteral("Niższy od prognozy");
}

QString SPl::higherThanForecast() const {
    return QStringLiteral("Wyższy od prognozy");
}

// Account guard screen

QString SPl::checkingAccountStatus() const {
    return QStringLiteral("Sprawdzanie statusu konta...");
}

QString SPl::yourAccountHasBeenDeleted() const {
    return QStringLiteral("Twoje konto zostało usunięte");
}

QString SPl::regainAccessContactUs() const {
    return QStringLiteral("Jeśli chcesz odzyskać do niego dostęp, skontaktuj się z nami za pośrednictwem e-mail:");
}

// Legal disclaimer screen

QString SPl::legalWarningTitle() const {
    return QStringLiteral("⚠️ Ważne Ostrzeżenie Prawne");
}

QString SPl::legalWarningInformationalOnly() const {
    return QStringLiteral(
        "Prezentowane treści mają wyłącznie charakter informacyjny i prezentują opinie własne autora. Treści te "
        "sporządzone zostały rzetelnie, z należytą starannością i nie stanowią podstawy do podejmowania decyzji "
        "inwestycyjnych, porady inwestycyjnej ani badań inwestycyjnych w rozumieniu art. 36 Rozporządzenia "
        "Delegowanego Komisji (UE) 2017/565 z dnia 25 kwietnia 2016 r. uzupełniającego dyrektywę Parlamentu "
        "Europejskiego i Rady 2014/65/UE w odniesieniu do wymogów organizacyjnych i warunków prowadzenia działalności "
        "przez firmy inwestycyjne.");
}

QString SPl::legalWarningNoLiability() const {
    return QStringLiteral(
        "Autor, organizator oraz podmioty biorące udział w wydarzeniu nie ponoszą odpowiedzialności za wszelkie szkody "
        "poniesione w związku z wykorzystaniem niniejszych treści i decyzjami podejmowanymi na ich podstawie.");
}

QString SPl::readTheFullText() const {
    return QStringLiteral("Przeczytaj cały tekst");
}

QString SPl::iAcceptAndContinue() const {
    return QStringLiteral("Akceptuję i przechodzę dalej");
}

QString SPl::tradingInvolvesRisk() const {
    return QStringLiteral(
        "Trading wiąże się z ryzykiem utraty kapitału. Nigdy nie inwestuj więcej niż możesz sobie pozwolić stracić.");
}

// Login screen

QString SPl::enterYourLoginCredentials() const {
    return QStringLiteral("Wprowadź dane logowania");
}

QString SPl::email() const {
    return QStringLiteral("Email");
}

QString SPl::password() const {
    return QStringLiteral("Hasło");
}

QString SPl::loginErrorTryAgain() const {
    return QStringLiteral("Błąd logowania. Spróbuj ponownie.");
}

// Login prompts and gate screens

QString SPl::logInToViewContent() const {
    return QStringLiteral("Zaloguj się, aby wyświetlić treść");
}

QString SPl::logInToViewArticle() const {
    return QStringLiteral("Zaloguj się, aby wyświetlić artykuł");
}

QString SPl::freeAccessToPublicAnalyses() const {
    return QStringLiteral("Darmowy dostęp do publicznych analiz, zapisy postępów i synchronizacja");
}

QString SPl::logInToContinue() const {
    return QStringLiteral("Zaloguj się, aby kontynuować");
}

QString SPl::sectionAvailableAfterLoggingIn() const {
    return QStringLiteral("Ta sekcja jest dostępna po zalogowaniu. Zaloguj się lub utwórz konto, aby przejść dalej.");
}

QString SPl::cancel() const {
    return QStringLiteral("Anuluj");
}

// Sign-up screen

QString SPl::createAccount() const {
    return QStringLiteral("Utwórz konto");
}

QString SPl::fillOutTheForm() const {
    return QStringLiteral("Wypełnij formularz, aby rozpocząć");
}

QString SPl::firstNameLabel() const {
    return QStringLiteral("Imię *");
}

QString SPl::lastNameLabel() const {
    return QStringLiteral("Nazwisko *");
}

QString SPl::emailRequiredLabel() const {
    return QStringLiteral("Email *");
}

QString SPl::passwordRequiredLabel() const {
    return QStringLiteral("Hasło *");
}

QString SPl::confirmPasswordRequiredLabel() const {
    return QStringLiteral("Potwierdź hasło *");
}

QString SPl::referralCodeOptional() const {
    return QStringLiteral("Kod polecający (opcjonalnie)");
}

QString SPl::referralCodeHint() const {
    return QStringLiteral("np. TRADING");
}

QString SPl::alreadyHaveAnAccount() const {
    return QStringLiteral("Masz już konto? ");
}

QString SPl::enterFirstName() const {
    return QStringLiteral("Wprowadź imię");
}

QString SPl::firstNameAtLeastTwoCharacters() const {
    return QStringLiteral("Imię musi mieć co najmniej 2 znaki");
}

QString SPl::enterLastName() const {
    return QStringLiteral("Wprowadź nazwisko");
}

QString SPl::lastNameAtLeastTwoCharacters() const {
    return QStringLiteral("Nazwisko musi mieć co najmniej 2 znaki");
}

QString SPl::mustAcceptPrivacyAndTerms() const {
    return QStringLiteral("Musisz zaakceptować Privacy Policy i Terms of Use, aby kontynuować.");
}

QString SPl::registrationErrorTryAgain() const {
    return QStringLiteral("Błąd rejestracji. Spróbuj ponownie.");
}

QString SPl::checkInboxAndConfirmEmail() const {
    return QStringLiteral("Sprawdź skrzynkę pocztową i potwierdź email.");
}

// Recovery-link password reset screen

QString SPl::resetPassword() const {
    return QStringLiteral("Resetuj hasło");
}

QString SPl::enterNewPasswordForYourAccount() const {
    return QStringLiteral("Wprowadź nowe hasło dla swojego konta");
}

QString SPl::enterNewPassword() const {
    return QStringLiteral("Wprowadź nowe hasło");
}

QString SPl::resetLinkInvalidOrExpired() const {
    return QStringLiteral("Link do resetu hasła jest nieprawidłowy lub wygasł. Poproś o nowy link.");
}

QString SPl::passwordChangedSuccessfully() const {
    return QStringLiteral("Hasło zostało zmienione pomyślnie!");
}

QString SPl::resetLinkExpired() const {
    return QStringLiteral("Link do resetu hasła wygasł. Poproś o nowy link.");
}

QString SPl::passwordTooWeak() const {
    return QStringLiteral("Hasło jest zbyt słabe. Użyj co najmniej 9 znaków, w tym dużej litery (A-Z), małej litery "
                          "(a-z) i znaku specjalnego (!@#$%^&*(),.?\":{}|<>).");
}

QString SPl::passwordChangeError(const QString &message) const {
    return QStringLiteral("Błąd zmiany hasła: ") + message;
}

QString SPl::passwordChangeUnknownError() const {
    return QStringLiteral("Błąd zmiany hasła: Unknown error");
}

// Forgot password, step 1: e-mail

QString SPl::enterEmailToReceiveResetCode() const {
    return QStringLiteral("Wprowadź swój adres email, a wyślemy Ci kod weryfikacyjny do resetu hasła.");
}

QString SPl::codeConfirmsPasswordChange() const {
    return QStringLiteral("Wyślemy kod weryfikacyjny na Twój adres email, aby potwierdzić zmianę hasła.");
}

QString SPl::emailAddress() const {
    return QStringLiteral("Adres email");
}

QString SPl::sendCode() const {
    return QStringLiteral("Wyślij kod");
}

QString SPl::verificationCodeSent() const {
    return QStringLiteral("Kod weryfikacyjny został wysłany.");
}

// Forgot password, step 2: verification code

QString SPl::enterVerificationCode() const {
    return QStringLiteral("Wprowadź kod weryfikacyjny");
}

QString SPl::verificationCodeSentTo(const QString &email) const {
    return QStringLiteral("Wysłaliśmy kod weryfikacyjny na adres:\n") + email;
}

QString SPl::verifyCode() const {
    return QStringLiteral("Zweryfikuj kod");
}

QString SPl::resendCode() const {
    return QStringLiteral("Wyślij kod ponownie");
}

QString SPl::enterFullVerificationCode() const {
    return QStringLiteral("Wprowadź pełny kod weryfikacyjny");
}

QString SPl::invalidVerificationCode() const {
    return QStringLiteral("Nieprawidłowy kod weryfikacyjny");
}

QString SPl::codeSentAgain() const {
    return QStringLiteral("Kod został ponownie wysłany.");
}

QString SPl::errorOccurredTryAgain() const {
    return QStringLiteral("Wystąpił błąd. Spróbuj ponownie.");
}

// Forgot password, step 3: new password

QString SPl::enterNewPasswordMeetingRequirements() const {
    return QStringLiteral("Wprowadź nowe hasło spełniające wszystkie wymagania.");
}

QString SPl::enterPasswordAgain() const {
    return QStringLiteral("Wprowadź hasło ponownie");
}

QString SPl::savePassword() const {
    return QStringLiteral("Zapisz hasło");
}

QString SPl::passwordChangedLoggingIn() const {
    return QStringLiteral("Hasło zostało zmienione. Logowanie...");
}

QString SPl::loggedInSuccessfully() const {
    return QStringLiteral("Zalogowano pomyślnie!");
}

QString SPl::passwordChangedLogInAgain() const {
    return QStringLiteral("Hasło zmienione. Zaloguj się ponownie.");
}

QString SPl::passwordResetErrorTryAgain() const {
    return QStringLiteral("Błąd resetowania hasła. Spróbuj ponownie.");
}

// Main navigation screen

QString SPl::setYourNickname() const {
    return QStringLiteral("Ustaw swój nickname, aby korzystać z wszystkich funkcji aplikacji");
}

// Sidebar: the views of the main screen (the coach tour titles its views with these too)

QString SPl::dashboardView() const {
    return QStringLiteral("Dashboard");
}

QString SPl::signalsView() const {
    return QStringLiteral("Sygnały");
}

QString SPl::blogView() const {
    return QStringLiteral("Blog");
}

QString SPl::educationView() const {
    return QStringLiteral("Edukacja");
}

QString SPl::socialView() const {
    return QStringLiteral("Social");
}

QString SPl::journalView() const {
    return QStringLiteral("Dziennik");
}

QString SPl::depthMapView() const {
    return QStringLiteral("DepthMap");
}

QString SPl::adminView() const {
    return QStringLiteral("Admin");
}

QString SPl::profileView() const {
    return QStringLiteral("Profil");
}

QString SPl::collapseSidebar() const {
    return QStringLiteral("Zwiń");
}

// Onboarding intro slides

QString SPl::welcomeToOrvanta() const {
    return QStringLiteral("Witamy w\nORVANTA");
}

QString SPl::welcomeBody() const {
    return QStringLiteral("Stworzona przez tradera, dla traderów. Nauka dla początkujących, profesjonalne narzędzia i "
                          "dane dla aktywnych traderów oraz świadoma społeczność gotowa korzystać ze sprawdzonych "
                          "technik handlu i osiągać skuteczność na rynkach finansowych.");
}

QString SPl::whatIsTrading() const {
    return QStringLiteral("Czym jest Trading?");
}

QString SPl::whatIsTradingBody() const {
    return QStringLiteral("Trading to kupowanie i sprzedawanie instrumentów finansowych – walut, indeksów, surowców – "
                          "w celu zarabiania na ruchach cen. Miliony ludzi na całym świecie traktują go jako dodatkowe "
                          "lub główne źródło dochodu. Z odpowiednią wiedzą i narzędziami, Ty też możesz.");
}

QString SPl::whyOrvanta() const {
    return QStringLiteral("Dlaczego ORVANTA?");
}

QString SPl::whyOrvantaBody() const {
    return QStringLiteral(
        "Założyciel ORVANTA jest traderem od 2020 roku. Dostarczamy jakościowe analizy i rzetelną wiedzę, która "
        "pozwoli Ci nie tylko nauczyć się handlować na giełdzie, ale zrozumieć mechanizm rynku – dzięki czemu sam z "
        "siebie będziesz handlować z realną przewagą nad innymi graczami.");
}

QString SPl::ready() const {
    return QStringLiteral("Gotowy?");
}

QString SPl::readyBody() const {
    return QStringLiteral("Teraz pokażemy Ci co znajduje się w naszej aplikacji oraz jak to wykorzystać.");
}

QString SPl::next() const {
    return QStringLiteral("Dalej");
}

QString SPl::letsGo() const {
    return QStringLiteral("Zaczynamy!");
}

// Onboarding coach tour

QString SPl::dashboardTourDescription() const {
    return QStringLiteral("Twój pulpit – najważniejsze dane rynkowe, analizy i narzędzia w jednym miejscu.");
}

QString SPl::blogTourDescription() const {
    return QStringLiteral("Artykuły i cotygodniowe analizy – czytaj, ucz się i bądź na bieżąco z rynkami.");
}

QString SPl::educationTourDescription() const {
    return QStringLiteral("Ucz się tradingu krok po kroku – quizy, ćwiczenia i kursy wideo.");
}

QString SPl::socialTourDescription() const {
    return QStringLiteral("Społeczność – pokoje czatowe, sesje live tradingu i rankingi traderów.");
}

QString SPl::tapAnywhereToContinue() const {
    return QStringLiteral("Dotknij aby kontynuować");
}

QString SPl::tourCalendarTitle() const {
    return QStringLiteral("Kalendarz makro");
}

QString SPl::tourCalendarDescription() const {
    return QStringLiteral("Najważniejsze wydarzenia ekonomiczne na dziś – dane o wysokim wpływie na rynek.");
}

QString SPl::tourFearGreedTitle() const {
    return QStringLiteral("Fear & Greed");
}

QString SPl::tourFearGreedDescription() const {
    return QStringLiteral("Wskaźnik nastrojów rynkowych – sprawdź czy rynkiem rządzi strach czy chciwość.");
}

QString SPl::tourNewsroomTitle() const {
    return QStringLiteral("Newsroom");
}

QString SPl::tourNewsroomDescription() const {
    return QStringLiteral("Najnowsze wiadomości rynkowe – bądź na bieżąco z tym co porusza rynki.");
}

QString SPl::tourAnalysisTitle() const {
    return QStringLiteral("Ostatnie analizy");
}

QString SPl::tourAnalysisDescription() const {
    return QStringLiteral("Najnowsze analizy rynkowe od zespołu Orvanta.");
}

QString SPl::tourPerformanceTitle() const {
    return QStringLiteral("Twoje postępy");
}

QString SPl::tourPerformanceDescription() const {
    return QStringLiteral("Twój poziom, seria i statystyki – śledź swój rozwój jako trader.");
}

QString SPl::tourChecklistTitle() const {
    return QStringLiteral("Checklista tradera");
}

QString SPl::tourChecklistDescription() const {
    return QStringLiteral("Codzienna rutyna – realizuj zadania i buduj dobre nawyki tradingowe.");
}

QString SPl::tourBlogTitle() const {
    return QStringLiteral("Blog i analizy");
}

QString SPl::tourBlogDescription() const {
    return QStringLiteral("Tutaj codziennie są publikowane artykuły edukacyjne, informacyjne i analizy instrumentów — "
                          "śledź i bądź na bieżąco.");
}

QString SPl::tourQuizzesTitle() const {
    return QStringLiteral("Quizy");
}

QString SPl::tourQuizzesDescription() const {
    return QStringLiteral("Testuj wiedzę w wielu kategoriach.");
}

QString SPl::tourTrainingTitle() const {
    return QStringLiteral("Trening");
}

QString SPl::tourTrainingDescription() const {
    return QStringLiteral("Rozpoznawanie formacji i ćwiczenia Buy/Sell.");
}

QString SPl::tourCoursesTitle() const {
    return QStringLiteral("Kursy");
}

QString SPl::tourCoursesDescription() const {
    return QStringLiteral("Kursy wideo krok po kroku – od podstaw do zaawansowanych.");
}

QString SPl::tourStreakRankingTitle() const {
    return QStringLiteral("Ranking streków");
}

QString SPl::tourStreakRankingDescription() const {
    return QStringLiteral("Rywalizuj z innymi traderami – kto ma najdłuższą serię?");
}

QString SPl::tourChatRoomsTitle() const {
    return QStringLiteral("Pokoje czatowe");
}

QString SPl::tourChatRoomsDescription() const {
    return QStringLiteral("Pokoje czatowe – omawiaj transakcje z innymi traderami w czasie rzeczywistym.");
}

QString SPl::tourTradingRoomsTitle() const {
    return QStringLiteral("Trading Roomy");
}

QString SPl::tourTradingRoomsDescription() const {
    return QStringLiteral("Sesje tradingu live z Velkiem, Brastow i Orvanta AI.");
}

QString SPl::youreAllSet() const {
    return QStringLiteral("Gotowe!");
}

QString SPl::youKnowTheWholeApp() const {
    return QStringLiteral("Znasz już całą aplikację. Czas na trading!");
}

QString SPl::letsTrade() const {
    return QStringLiteral("Do dzieła!");
}

// Dashboard: hero strip

QString SPl::phasePreMarket() const {
    return QStringLiteral("PRE-MARKET");
}

QString SPl::phaseSession() const {
    return QStringLiteral("SESSION");
}

QString SPl::phasePostMarket() const {
    return QStringLiteral("POST-MARKET");
}

QString SPl::opening() const {
    return QStringLiteral("otwarcie");
}

QString SPl::closing() const {
    return QStringLiteral("zamknięcie");
}

QString SPl::totalUsers(int count) const {
    return QString::number(count) + QStringLiteral(" użytkowników");
}

// Dashboard: market panels

QString SPl::marketBrief() const {
    return QStringLiteral("Przegląd rynku");
}

QString SPl::macroCalendar() const {
    return QStringLiteral("Kalendarz makro");
}

QString SPl::noHighImpactEventsToday() const {
    return QStringLiteral("Brak ważnych wydarzeń na dziś");
}

QString SPl::viewAllEvents(int count) const {
    return QStringLiteral("Zobacz wszystkie (") + QString::number(count) + QStringLiteral(")");
}

QString SPl::fearGreedIndex() const {
    return QStringLiteral("Indeks strachu i chciwości");
}

QString SPl::loading() const {
    return QStringLiteral("Ładowanie...");
}

QString SPl::previousClose() const {
    return QStringLiteral("Poprz");
}

QString SPl::weekAgo() const {
    return QStringLiteral("1W");
}

QString SPl::monthAgo() const {
    return QStringLiteral("1M");
}

QString SPl::yearAgo() const {
    return QStringLiteral("1Y");
}

QString SPl::newsroom() const {
    return QStringLiteral("Aktualności");
}

QString SPl::noRecentNews() const {
    return QStringLiteral("Brak nowych wiadomości");
}

QString SPl::fedWatch() const {
    return QStringLiteral("FED Watch");
}

QString SPl::currentRate() const {
    return QStringLiteral("Aktualna stopa");
}

QString SPl::rateCut() const {
    return QStringLiteral("Obniżka");
}

QString SPl::rateHold() const {
    return QStringLiteral("Bez zmian");
}

QString SPl::rateHike() const {
    return QStringLiteral("Podwyżka");
}

QString SPl::latestAnalysis() const {
    return QStringLiteral("Najnowsza analiza");
}

QString SPl::noAnalysesAvailable() const {
    return QStringLiteral("Brak analiz");
}

// Dashboard: performance panel

QString SPl::performance() const {
    return QStringLiteral("Wyniki");
}

QString SPl::logInToSeeYourStats() const {
    return QStringLiteral("Zaloguj się, aby zobaczyć statystyki");
}

QString SPl::levelBadge(int level) const {
    return QStringLiteral("Poz. ") + QString::number(level);
}

QString SPl::levelMax() const {
    return QStringLiteral("MAX");
}

QString SPl::userTitleLegend() const {
    return QStringLiteral("Legenda");
}

QString SPl::userTitleEliteTrader() const {
    return QStringLiteral("Elite Trader");
}

QString SPl::userTitleMaster() const {
    return QStringLiteral("Master");
}

QString SPl::userTitleExpert() const {
    return QStringLiteral("Expert");
}

QString SPl::userTitleAdvanced() const {
    return QStringLiteral("Zaawansowany");
}

QString SPl::userTitlePractitioner() const {
    return QStringLiteral("Praktyk");
}

QString SPl::userTitleBeginner() const {
    return QStringLiteral("Początkujący");
}

QString SPl::userTitleNovice() const {
    return QStringLiteral("Nowicjusz");
}

QString SPl::streak() const {
    return QStringLiteral("Streak");
}

QString SPl::daysInARow() const {
    return QStringLiteral("dni z rzędu");
}

QString SPl::journal() const {
    return QStringLiteral("Dziennik");
}

QString SPl::entriesUnit() const {
    return QStringLiteral("wpisów");
}

QString SPl::quizzes() const {
    return QStringLiteral("Quizy");
}

QString SPl::pointsUnit() const {
    return QStringLiteral("punktów");
}

QString SPl::lessons() const {
    return QStringLiteral("Lekcje");
}

QString SPl::completedUnit() const {
    return QStringLiteral("ukończonych");
}

QString SPl::community() const {
    return QStringLiteral("Społeczność");
}

QString SPl::messagesUnit() const {
    return QStringLiteral("wiadomości");
}

// Dashboard: trader-routine checklist

QString SPl::checklist() const {
    return QStringLiteral("Checklista");
}

QString SPl::checkedMarketToday() const {
    return QStringLiteral("Sprawdziłem Co dzisiaj na rynku");
}

QString SPl::checkedHighImpactReports() const {
    return QStringLiteral("Sprawdziłem raporty HIGH impact");
}

QString SPl::knowWhenNotToTrade() const {
    return QStringLiteral("Wiem, o której godzinie NIE handluję");
}

QString SPl::checkedKeyZones() const {
    return QStringLiteral("Sprawdziłem kluczowe strefy");
}

QString SPl::entryTimeframeAlignedWithSystem() const {
    return QStringLiteral("Interwał wejścia zgodny z systemem");
}

QString SPl::thereIsATrigger() const {
    return QStringLiteral("Jest trigger (reakcja, impuls, rejection)");
}

QString SPl::knowExactStopLoss() const {
    return QStringLiteral("Znam dokładne SL (techniczne)");
}

QString SPl::knowWhereToTakePartial() const {
    return QStringLiteral("Wiem gdzie biorę partial");
}

QString SPl::knowWhenBreakEven() const {
    return QStringLiteral("Wiem kiedy BE");
}

QString SPl::knowWhenNotToMovePosition() const {
    return QStringLiteral("Wiem kiedy NIE ruszam pozycji");
}

QString SPl::stopLossNoRevengeTrade() const {
    return QStringLiteral("Jeśli SL → zamykam i NIE revenge trade");
}

QString SPl::takeProfitNoRush() const {
    return QStringLiteral("Jeśli TP → nie szukam od razu wejścia");
}

QString SPl::tradeLoggedInJournal() const {
    return QStringLiteral("Zapisany trade w journalu");
}

// Dashboard: journal panel (titled with journal())

QString SPl::logInToTrackJournal() const {
    return QStringLiteral("Zaloguj się, aby śledzić dziennik");
}

QString SPl::noTradesToday() const {
    return QStringLiteral("Brak transakcji na dziś");
}

QString SPl::today() const {
    return QStringLiteral("Dziś");
}

QString SPl::entryCount(int count) const {
    return QString::number(count) + (count == 1 ? QStringLiteral(" wpis") : QStringLiteral(" wpisy"));
}

QString SPl::winRate() const {
    return QStringLiteral("Skuteczność");
}

QString SPl::profitLoss() const {
    return QStringLiteral("Zysk/Strata");
}

QString SPl::trades() const {
    return QStringLiteral("Transakcje");
}

QString SPl::overallStats() const {
    return QStringLiteral("Ogólne statystyki");
}

QString SPl::totalTrades() const {
    return QStringLiteral("Łącznie transakcji");
}

QString SPl::totalPnl() const {
    return QStringLiteral("Łączny P&L");
}

QString SPl::pipsThisMonth() const {
    return QStringLiteral("Pipsy w tym miesiącu");
}

// Dashboard: position calculator

QString SPl::positionCalculator() const {
    return QStringLiteral("Kalkulator pozycji");
}

QString SPl::accountCapital() const {
    return QStringLiteral("Kapitał konta ($)");
}

QString SPl::riskPercent() const {
    return QStringLiteral("Ryzyko (%)");
}

QString SPl::stopLossPips() const {
    return QStringLiteral("Stop Loss (pips)");
}

QString SPl::pipsSuffix() const {
    return QStringLiteral("pipsy");
}

QString SPl::calculate() const {
    return QStringLiteral("Oblicz");
}

QString SPl::lotSize() const {
    return QStringLiteral("Wielkość lota");
}

QString SPl::riskUsd() const {
    return QStringLiteral("Ryzyko USD");
}

QString SPl::valuePerPip() const {
    return QStringLiteral("Wartość/pip");
}

QString SPl::perPip() const {
    return QStringLiteral("/pips");
}

// Newsroom dialog (titled with newsroom())

QString SPl::noNewsAvailable() const {
    return QStringLiteral("Brak wiadomości");
}
