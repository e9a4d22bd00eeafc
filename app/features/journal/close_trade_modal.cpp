#include "features/journal/close_trade_modal.h"

#include "core/log.h"
#include "features/journal/journal_widgets.h"
#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "ui/collapsible_section.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "utils/decimal_input.h"
#include "widgets/desk_field.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using namespace journal_ui;

namespace {

struct EmotionGroup {
    const char *value;
    const char *tile;
    const char *pl;
    const char *en;
};
const EmotionGroup kGroups[] = {
    {"positive", "😌", "Pozytywne", "Positive"},
    {"neutral", "😐", "Neutralne", "Neutral"},
    {"negative", "😤", "Negatywne", "Negative"},
};

const QString kScreenshotHint = QStringLiteral("https://example.com/screenshot.jpg");

void logLine(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[CLOSE_TRADE_MODAL]", text);
}

} // namespace

CloseTradeModal::CloseTradeModal(QWidget *parent)
    : QWidget(parent), _polish(S::of(parent).isPolish()), _form(new FormGroup) {
    build();
}

CloseTradeModal::~CloseTradeModal() {
    delete _form;
}

std::optional<QString> CloseTradeModal::numberCheck(const std::optional<QString> &text, bool polish) {
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return texts(polish).closeTradeFieldRequired();
    static const QRegularExpression pattern(QStringLiteral("^-?\\d*([,.]\\d+)?$"));
    if (!pattern.match(trimmed).hasMatch())
        return texts(polish).closeTradeUseOnlyDigitsAndComma();
    if (!parseDecimalFlexible(trimmed))
        return texts(polish).closeTradeInvalidValue();
    return std::nullopt;
}

QStringList CloseTradeModal::exitReasons(bool polish) {
    return {QStringLiteral("TP HIT"), QStringLiteral("SL HIT"), QStringLiteral("BE"),
            texts(polish).closeTradePrematureClose()};
}

QStringList CloseTradeModal::emotionWords(const QString &group) {
    if (group == QLatin1String("positive"))
        return {QStringLiteral("Zadowolenie"), QStringLiteral("Euforia"), QStringLiteral("Spokój"),
                QStringLiteral("Pewność siebie"), QStringLiteral("Motywacja")};
    if (group == QLatin1String("neutral"))
        return {QStringLiteral("Spokój")};
    if (group == QLatin1String("negative"))
        return {QStringLiteral("Rozczarowanie"), QStringLiteral("Frustracja"), QStringLiteral("Nerwowość"),
                QStringLiteral("Niepewność"), QStringLiteral("Demotywacja")};
    return {};
}

// ---------------------------------------------------------------------------------------------
// Layout

void CloseTradeModal::build() {
    _scrollContent =
        buildModalFrame(this, QStringLiteral("close_trade"), texts(_polish).closeTradeCloseEntry(), Theme::deskLoss);
    auto *body = static_cast<QVBoxLayout *>(_scrollContent->layout());
    body->addWidget(buildResults());
    body->addWidget(buildEmotions());
    body->addWidget(buildEvaluation());

    auto *warning = new QFrame;
    warning->setObjectName(QStringLiteral("close_trade_warning"));
    warning->setStyleSheet(Theme::css(QStringLiteral("QFrame#close_trade_warning { background: @deskAmber/0.1;"
                                                     " border: 1px solid @deskAmber/0.4; border-radius: 8px; }")));
    auto *warningLayout = new QHBoxLayout(warning);
    warningLayout->setContentsMargins(12, 10, 12, 10);
    auto *sign = new QLabel;
    sign->setPixmap(Icons::pixmap(QStringLiteral("warning"), 18, Theme::deskAmber));
    auto *warningText = label(texts(_polish).closeTradeAfterClosingPositionYouWill(), Theme::deskAmber, 13);
    warningText->setWordWrap(true);
    warningLayout->addWidget(sign, 0, Qt::AlignTop);
    warningLayout->addWidget(warningText, 1);
    body->addWidget(warning);

    _submit =
        new BusyButton(QStringLiteral("close_trade_submit"), texts(_polish).closeTradeCloseEntry(), Theme::deskLoss);
    _submit->setMinimumHeight(48);
    connect(_submit, &QPushButton::clicked, this, [this] { _closeTrade(); });
    body->addWidget(_submit);
}

QWidget *CloseTradeModal::buildResults() {
    _closePrice = DeskField::text(QStringLiteral("close_price"), texts(_polish).closeTradeClosingPrice(),
                                  texts(_polish).closeTradeEG10900());
    _exitReason =
        DeskField::dropdown(QStringLiteral("exit_reason"), texts(_polish).closeTradeExitReason(), exitReasons(_polish));
    _resultPips = DeskField::text(QStringLiteral("result_pips"), texts(_polish).closeTradeResultPips(),
                                  texts(_polish).closeTradeEG50Or50());
    _netPnl =
        DeskField::text(QStringLiteral("net_pnl"), QStringLiteral("Net P&L *"), texts(_polish).closeTradeEG25050Or());
    const bool polish = _polish;
    for (DeskField *field : {_closePrice, _resultPips, _netPnl}) {
        DecimalCommaDotFormatter::attach(field->lineEdit());
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setValidator([polish](const std::optional<QString> &v) { return numberCheck(v, polish); });
    }
    _exitReason->setValidator([polish](const std::optional<QString> &v) -> std::optional<QString> {
        if (!v)
            return texts(polish).closeTradeFieldRequired();
        return std::nullopt;
    });
    _form->add(_closePrice);
    _form->add(_exitReason);
    _form->add(_resultPips);
    _form->add(_netPnl);
    return card(QStringLiteral("close_trade_results"), QStringLiteral("💰 ") + texts(_polish).closeTradeTradeResults(),
                {row({_closePrice, _exitReason}), row({_resultPips, _netPnl})});
}

QWidget *CloseTradeModal::buildEmotions() {
    auto *prompt = label(texts(_polish).closeTradeHowDoYouFeelAfter(), Theme::deskText, 13);
    prompt->setWordWrap(true);
    QList<QWidget *> tiles;
    for (const EmotionGroup &group : kGroups) {
        auto *tile = new QPushButton(QString::fromUtf8(group.tile) + u'\n' + pick(_polish, group.pl, group.en));
        tile->setObjectName(QStringLiteral("emotion_group_") + QLatin1String(group.value));
        tile->setCheckable(true);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setMinimumHeight(64);
        tile->setStyleSheet(Theme::css(QStringLiteral(
            "QPushButton { background: @deskRaised; color: @deskText; border: 1px solid @deskBorder;"
            " border-radius: 10px; font-size: 13px; padding: 6px; }"
            "QPushButton:checked { background: @deskAccent/0.16; border: 1px solid @deskAccent; color: @deskTextBright;"
            " font-weight: 600; }")));
        const QString value = QLatin1String(group.value);
        connect(tile, &QPushButton::clicked, this, [this, value] { chooseGroup(value); });
        _groupTiles.append(tile);
        tiles.append(tile);
    }

    _emotionsDescription = DeskField::text(QStringLiteral("post_trade_emotions_description"),
                                           texts(_polish).closeTradePostTradeEmotionsDescriptionOptional(),
                                           texts(_polish).closeTradeHowDoYouFeelAfter2(), 2);
    _screenshotUrl = DeskField::text(QStringLiteral("post_trade_screenshot_url"),
                                     texts(_polish).closeTradePostTradeScreenshotUrlOptional(), kScreenshotHint);
    auto *note = new QWidget;
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(10);
    noteLayout->addWidget(_emotionsDescription);
    noteLayout->addWidget(_screenshotUrl);
    _noteSection = new CollapsibleSection(QStringLiteral("close_trade_note"),
                                          texts(_polish).closeTradeAddNoteScreenshotOptional(), note);
    return card(QStringLiteral("close_trade_emotions"),
                QStringLiteral("😶 ") + texts(_polish).closeTradeEmotionsAfterTrade(),
                {prompt, row(tiles, 10), _noteSection});
}

QWidget *CloseTradeModal::buildEvaluation() {
    _followedPlan = new QCheckBox(texts(_polish).closeTradeIFollowedTradingPlan());
    _followedPlan->setObjectName(QStringLiteral("followed_trading_plan"));
    _followedMoneyManagement = new QCheckBox(texts(_polish).closeTradeIFollowedMoneyManagement());
    _followedMoneyManagement->setObjectName(QStringLiteral("followed_money_management"));
    for (QCheckBox *box : {_followedPlan, _followedMoneyManagement})
        box->setStyleSheet(Theme::css(QStringLiteral("QCheckBox { color: @deskText; font-size: 13px; }")));
    _wouldTakeAgain = DeskField::dropdown(
        QStringLiteral("would_take_trade_again"), texts(_polish).closeTradeWouldITakeThisTrade(),
        {QStringLiteral("TAK"), QStringLiteral("NIE"), QStringLiteral("NIE WIEM")},
        {texts(_polish).closeTradeYes(), texts(_polish).closeTradeNo(), texts(_polish).closeTradeNotSure()});
    return card(QStringLiteral("close_trade_evaluation"),
                QStringLiteral("📊 ") + texts(_polish).closeTradeTradeEvaluation(),
                {row({_followedPlan, _followedMoneyManagement}), _wouldTakeAgain});
}

QSize CloseTradeModal::sizeHint() const {
    // The whole form, so that the dialog grows to it (up to its limit) and scrolls beyond.
    const QSize inner = _scrollContent ? _scrollContent->sizeHint() : QSize(600, 400);
    return {std::max(inner.width(), 560), inner.height() + 60};
}

// ---------------------------------------------------------------------------------------------
// Actions

void CloseTradeModal::chooseGroup(const QString &group) {
    // A chosen group stays chosen: tapping it again does not clear it.
    _emotionGroup = group;
    for (qsizetype i = 0; i < _groupTiles.size(); ++i)
        _groupTiles.at(i)->setChecked(QLatin1String(kGroups[i].value) == group);
}

CloseTradeModal::Payload CloseTradeModal::payload() const {
    const auto number = [](const DeskField *field) -> QJsonValue {
        const auto value = parseDecimalFlexible(field->text());
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    const auto optionalText = [](const DeskField *field) -> QJsonValue {
        const QString text = field->text().trimmed();
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    QJsonArray words;
    for (const QString &word : emotionWords(_emotionGroup.value_or(QString())))
        words.append(word);
    const auto answer = _wouldTakeAgain->value();
    return {
        {"close_price", number(_closePrice)},
        {"exit_reason", _exitReason->value().value_or(QString())},
        {"result_pips", number(_resultPips)},
        {"net_pnl", number(_netPnl)},
        {"post_trade_emotions", words},
        {"post_trade_emotions_description", optionalText(_emotionsDescription)},
        {"post_trade_screenshot_url", optionalText(_screenshotUrl)},
        {"followed_trading_plan", _followedPlan->isChecked()},
        {"followed_money_management", _followedMoneyManagement->isChecked()},
        {"perceived_risk", QJsonValue::Null},
        {"macro_impact", false},
        {"macro_description", QJsonValue::Null},
        {"was_impulsive", false},
        {"part_of_weekly_plan", false},
        {"aligned_with_weekly_trend", false},
        {"would_take_trade_again", answer ? QJsonValue(*answer) : QJsonValue(QJsonValue::Null)},
        {"final_thoughts",
         _finalThoughts.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(_finalThoughts.trimmed())},
    };
}

void CloseTradeModal::_closeTrade() {
    if (!_form->validate())
        return;
    _isLoading = true;
    _submit->setBusy(true);
    try {
        const Payload result = payload();
        logLine(QStringLiteral("🔍"), QStringLiteral("Payload of %1 fields").arg(result.size()));
        _isLoading = false;
        _submit->setBusy(false);
        closeBarrierDialog(this, QVariant::fromValue(result));
        return;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error closing trade: ") + QString::fromUtf8(e.what()));
        showFailure(this, texts(_polish).closeTradeErrorClosingPosition() + failureText(e, this));
    }
    _isLoading = false;
    _submit->setBusy(false);
}
