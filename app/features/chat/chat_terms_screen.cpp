#include "features/chat/chat_terms_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "orvanta/build_info.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/opaque_viewport.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/markdown_view.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString screenTitle = QStringLiteral("Regulamin czatów");
const QString closingSentence = QStringLiteral(
    "Akceptując regulamin oświadczasz, że go przeczytałeś/aś i zobowiązujesz się do jego przestrzegania.");
const QString rejectLabel = QStringLiteral("Odrzuć");
const QString acceptLabel = QStringLiteral("Akceptuję");

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskBorder; border: none;")));
    return line;
}

} // namespace

QString ChatTermsScreen::termsMarkdown() {
    const QString appealAddress = QStringLiteral(ORVANTA_SUPPORT_EMAIL);
    QStringList lines{
        QStringLiteral("**Regulamin czatów społeczności ORVANTA**"),
        QStringLiteral("**Cel czatów**"),
        QStringLiteral("Czaty służą do wymiany wiedzy i doświadczeń między traderami. Publikowane w nich treści "
                       "mają charakter edukacyjny i informacyjny. Nie są poradą inwestycyjną ani rekomendacją "
                       "zawarcia transakcji. Handel instrumentami finansowymi wiąże się z wysokim ryzykiem utraty "
                       "kapitału."),
        QStringLiteral("**1. Zasady ogólne kultury**"),
        QStringLiteral("• Pisz uprzejmie i rzeczowo."),
        QStringLiteral("• Zakazane są wulgaryzmy, obelgi, mowa nienawiści, treści dyskryminujące, nękanie, groźby, "
                       "trolling i flood."),
        QStringLiteral("**2. Treści zakazane**"),
        QStringLiteral("• Treści seksualne i jakakolwiek seksualizacja osób małoletnich – zero tolerancji, takie "
                       "przypadki zgłaszamy odpowiednim organom."),
        QStringLiteral("• Przemoc, drastyczne materiały, promowanie samookaleczeń lub uzależnień."),
        QStringLiteral("• Reklama i autopromocja: reklamy, sprzedaż sygnałów, płatne grupy, linki afiliacyjne, kody "
                       "polecające, sprzedaż kursów, promowanie brokerów lub giełd, „pewniaki” i obietnice szybkich "
                       "zysków."),
        QStringLiteral("• Manipulacje rynkowe: pump and dump, skoordynowane zagrania, nawoływanie do wspólnego "
                       "zawierania transakcji, wykorzystywanie informacji poufnych, dezinformacja."),
        QStringLiteral("• Spam, phishing, złośliwe oprogramowanie, skrócone linki ukrywające adres docelowy, pliki "
                       "wykonywalne."),
        QStringLiteral("• Dane osobowe i poufne: zakaz doxxingu i publikowania cudzych danych."),
        QStringLiteral("• Udostępnianie materiałów, do których nie masz praw."),
        QStringLiteral("**3. Bezpieczeństwo**"),
        QStringLiteral("• Weryfikuj linki i źródła. Klikasz – robisz to na własną odpowiedzialność."),
        QStringLiteral("• Podejrzane treści zgłaszaj w aplikacji opcją „Zgłoś wiadomość” – to przyspiesza "
                       "moderację."),
        QStringLiteral("**4. Odpowiedzialność i ryzyko**"),
        QStringLiteral("• ORVANTA nie odpowiada za decyzje inwestycyjne użytkowników i skutki wykorzystania treści "
                       "z czatów."),
        QStringLiteral("• Użytkownicy publikują we własnym imieniu i na własną odpowiedzialność."),
        QStringLiteral("**5. Moderacja i egzekwowanie**"),
        QStringLiteral("• Moderacja może usuwać treści, wyciszać, czasowo lub trwale blokować dostęp, a w razie "
                       "potrzeby zamknąć konto."),
        QStringLiteral("• Zgłoszenia są przeglądane nie później niż w 24 h; treści oczywiście szkodliwe usuwamy "
                       "natychmiast."),
        QStringLiteral("• Poważne naruszenia zgłaszamy właściwym organom."),
        QStringLiteral("**6. Zgłaszanie i odwołania**"),
        QStringLiteral("• Treść zgłaszasz w aplikacji (menu wiadomości → Zgłoś)."),
        QStringLiteral("• Jeśli chcesz się odwołać od decyzji moderacji, napisz w ciągu 7 dni na ") + appealAddress +
            QStringLiteral(" (podaj nick, datę, zrzut ekranu/ID wiadomości)."),
        QStringLiteral("**7. Prywatność i dane**"),
        QStringLiteral("• Dla bezpieczeństwa serwis może rejestrować identyfikator użytkownika, czas publikacji, "
                       "treść, metadane czatu oraz statusy zgłoszeń."),
        QStringLiteral("• Dane przetwarzamy zgodnie z Polityką prywatności aplikacji."),
        QStringLiteral("**8. Zmiany regulaminu**"),
        QStringLiteral("• Regulamin może być aktualizowany. O istotnych zmianach poinformujemy w aplikacji; ponowna "
                       "akceptacja może być wymagana."),
    };
    return lines.join(QStringLiteral("\n\n"));
}

ChatTermsScreen::ChatTermsScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chat_terms_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#chat_terms_screen { background: @shellBackground; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(divider(this));
    column->addWidget(buildList(), 1);
    column->addWidget(buildButtons());
    refresh();
}

QWidget *ChatTermsScreen::buildTopBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    _back = new QPushButton(bar);
    _back->setObjectName(QStringLiteral("terms_back"));
    _back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::textPrimary));
    _back->setFixedSize(36, 36);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { background: @deskRaised; border: 1px solid @deskBorder; border-radius: 8px; }"
        "QPushButton:hover { border-color: @deskAccent; }")));
    // In every state: a save still running completes at the back end but closes nothing.
    connect(_back, &QPushButton::clicked, this, [this] { close(QVariant()); });
    row->addWidget(_back);
    auto *gavel = new QLabel(bar);
    gavel->setPixmap(Icons::pixmap(QStringLiteral("gavel"), 22, OrvantaTheme::primary));
    row->addWidget(gavel);
    row->addWidget(plainLabel(screenTitle, labelCss(OrvantaTheme::textPrimary, 18, 700), bar));
    row->addStretch(1);
    return bar;
}

QWidget *ChatTermsScreen::buildList() {
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("terms_scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(_scroll, OrvantaTheme::shellBackground);

    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 20, 16, 20);
    auto *inner = new QWidget(content);
    inner->setMaximumWidth(maxTextWidth);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto *box = new QWidget(inner);
    box->setObjectName(QStringLiteral("terms_box"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#terms_box { background: @deskSurface; border: 1px solid @textPrimary/0.08; border-radius: 12px; }")));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(20, 18, 20, 18);
    auto *text = new MarkdownView(box);
    text->setObjectName(QStringLiteral("terms_text"));
    text->setMarkdown(termsMarkdown());
    boxColumn->addWidget(text);
    column->addWidget(box);

    auto *sentence = plainLabel(closingSentence, labelCss(OrvantaTheme::textPrimary, 14, 700), inner);
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignCenter);
    column->addWidget(sentence);

    _errorBox = new QWidget(inner);
    _errorBox->setObjectName(QStringLiteral("terms_error"));
    _errorBox->setAttribute(Qt::WA_StyledBackground);
    _errorBox->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#terms_error { background: @error/0.12; border: 1px solid @error/0.5; border-radius: 10px; }")));
    auto *errorRow = new QHBoxLayout(_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    auto *errorIcon = new QLabel(_errorBox);
    errorIcon->setPixmap(Icons::pixmap(QStringLiteral("error_outline"), 18, OrvantaTheme::error));
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    _errorLabel = plainLabel(QString(), labelCss(OrvantaTheme::errorText, 13), _errorBox);
    _errorLabel->setWordWrap(true);
    errorRow->addWidget(_errorLabel, 1);
    column->addWidget(_errorBox);

    centre->addStretch(0);
    centre->addWidget(inner, 1);
    centre->addStretch(0);
    _scroll->setWidget(content);

    QScrollBar *bar = _scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { onScroll(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { onScroll(); });
    return _scroll;
}

QWidget *ChatTermsScreen::buildButtons() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 16);
    row->setSpacing(12);
    _reject = new QPushButton(rejectLabel, bar);
    _reject->setObjectName(QStringLiteral("terms_reject"));
    _reject->setMinimumHeight(44);
    _reject->setCursor(Qt::PointingHandCursor);
    _reject->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { background: transparent; color: @textPrimary; border: 1px solid @textPrimary/0.3;"
        " border-radius: 10px; font-weight: 600; font-size: 15px; }"
        "QPushButton:disabled { color: @textDisabled; border-color: @textDisabled/0.4; }")));
    connect(_reject, &QPushButton::clicked, this, [this] {
        if (!_busy)
            close(QVariant(false));
    });
    row->addWidget(_reject, 1);

    _accept = new QPushButton(acceptLabel, bar);
    _accept->setObjectName(QStringLiteral("terms_accept"));
    _accept->setMinimumHeight(44);
    _accept->setCursor(Qt::PointingHandCursor);
    _accept->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { background: @primary; color: @onPrimary; border: none; border-radius: 10px;"
        " font-weight: 700; font-size: 15px; }"
        "QPushButton:disabled { background: @disabledFill; color: @textDisabled; }")));
    connect(_accept, &QPushButton::clicked, this, [this] {
        if (!_busy && _readToEnd)
            runDetached(accept(QPointer<ChatTermsScreen>(this)));
    });
    auto *spinner = new ProgressRing(18, _accept);
    spinner->setColour(OrvantaTheme::textPrimary);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    _spinner = spinner;
    row->addWidget(_accept, 1);
    return bar;
}

void ChatTermsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_spinner && _accept)
        _spinner->setGeometry(QRect(QPoint(0, 0), _accept->size()));
}

void ChatTermsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A text that fits shows no scroll bar range, and so counts as read once laid out.
    QTimer::singleShot(0, this, [this] { onScroll(); });
}

void ChatTermsScreen::onScroll() {
    const QScrollBar *bar = _scroll->verticalScrollBar();
    const bool atEnd = bar->maximum() - bar->value() <= readToEndSlack;
    if (atEnd == _readToEnd)
        return;
    _readToEnd = atEnd;
    refresh();
}

void ChatTermsScreen::refresh() {
    _accept->setEnabled(!_busy && _readToEnd);
    _accept->setText(_busy ? QString() : acceptLabel);
    _spinner->setGeometry(QRect(QPoint(0, 0), _accept->size()));
    _spinner->setVisible(_busy);
    _reject->setEnabled(!_busy);
    _errorBox->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
}

void ChatTermsScreen::close(const QVariant &result) {
    if (_closed)
        return;
    Navigator *navigator = Navigator::maybeOf(this);
    // Only while this screen is the one on top: never pop someone else's page.
    if (!navigator || !navigator->currentRoute() || navigator->currentRoute()->page != this)
        return;
    _closed = true;
    navigator->pop(result);
}

QCoro::Task<> ChatTermsScreen::accept(QPointer<ChatTermsScreen> self) {
    self->_busy = true;
    self->_error.reset();
    self->refresh();
    bool stored = false;
    try {
        co_await supabase::SupabaseClient::instance().rpc(QStringLiteral("set_chat_terms_accepted")).execute();
        stored = true;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [CHAT_TERMS] Error saving acceptance: ") + QString::fromUtf8(e.what()));
        if (self)
            self->_error = S::of(self).chatTermsSaveError();
    }
    if (!self || self->_closed)
        co_return;
    self->_busy = false;
    self->refresh();
    Q_EMIT self->saveEnded();
    if (stored)
        self->close(QVariant(true));
}
