#include "features/journal/position_update_modal.h"

#include "core/log.h"
#include "features/journal/journal_widgets.h"
#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using namespace journal_ui;

namespace {

void logLine(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[POSITION_UPDATE_MODAL]", text);
}

QWidget *sectionHeader(const QString &title) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("section_header"));
    box->setStyleSheet(Theme::css(QStringLiteral("QFrame#section_header { background: @deskAccent/0.1;"
                                                 " border-radius: 8px; }")));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(label(title, Theme::deskTextBright, 14, true));
    return box;
}

} // namespace

PositionUpdateModal::PositionUpdateModal(QString entryId, QWidget *parent)
    : QWidget(parent), _entryId(std::move(entryId)), _polish(S::of(parent).isPolish()), _form(new FormGroup) {
    build();
}

PositionUpdateModal::~PositionUpdateModal() {
    delete _form;
}

QStringList PositionUpdateModal::availableEmotions(bool polish) {
    static const char *const table[][2] = {
        {"FOMO", "FOMO"},
        {"Chciwość", "Greed"},
        {"Strach", "Fear"},
        {"Nadzieja", "Hope"},
        {"Frustracja", "Frustration"},
        {"Euforia", "Euphoria"},
        {"Spokój", "Calm"},
        {"Niepewność", "Uncertainty"},
        {"Pewność siebie", "Confidence"},
        {"Nerwowość", "Nervousness"},
        {"Zniecierpliwienie", "Impatience"},
        {"Zadowolenie", "Satisfaction"},
    };
    QStringList emotions;
    for (const auto &pair : table)
        emotions.append(QString::fromUtf8(pair[polish ? 0 : 1]));
    return emotions;
}

TradingJournalService::Fields PositionUpdateModal::updateData(const QString &updateText, const QStringList &emotions,
                                                              const QString &emotionsDescription,
                                                              const QString &screenshotUrl) {
    const auto optionalText = [](const QString &text) -> QJsonValue {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
    };
    return {{"update_text", updateText.trimmed()},
            {"emotions_during", QJsonArray::fromStringList(emotions)},
            {"emotions_description", optionalText(emotionsDescription)},
            {"screenshot_url", optionalText(screenshotUrl)}};
}

void PositionUpdateModal::build() {
    _scrollContent = buildModalFrame(this, QStringLiteral("position_update"),
                                     texts(_polish).positionUpdateUpdateEntry(), Theme::deskTextBright);
    auto *body = static_cast<QVBoxLayout *>(_scrollContent->layout());
    body->setSpacing(12);
    body->addWidget(sectionHeader(QStringLiteral("📝 ") + texts(_polish).positionUpdateUpdate()));
    _updateText = DeskField::text(QStringLiteral("update_text"), texts(_polish).positionUpdateUpdateDescription(),
                                  texts(_polish).positionUpdateWhatSHappeningWithPosition(), 3);
    const bool polish = _polish;
    _updateText->setValidator([polish](const std::optional<QString> &v) -> std::optional<QString> {
        // Only an empty text fails: spaces pass and are sent trimmed.
        if (v.value_or(QString()).isEmpty())
            return texts(polish).positionUpdateFieldRequired();
        return std::nullopt;
    });
    _form->add(_updateText);
    body->addWidget(_updateText);

    body->addWidget(sectionHeader(QStringLiteral("🎭 ") + texts(_polish).positionUpdateEmotionsDuringTrade()));
    body->addWidget(label(texts(_polish).positionUpdateEmotionsOptional(), Theme::deskTextGrey, 12, true));
    _emotions = new ToggleChips(QStringLiteral("update_emotions"));
    _emotions->setOptions(availableEmotions(_polish));
    connect(_emotions, &ToggleChips::toggled, this, &PositionUpdateModal::toggleEmotion);
    body->addWidget(_emotions);

    _emotionsDescription = DeskField::text(QStringLiteral("emotions_description"),
                                           texts(_polish).positionUpdateEmotionsDescriptionOptional(),
                                           texts(_polish).positionUpdateDetailedDescriptionOfHowYou(), 2);
    body->addWidget(_emotionsDescription);
    _screenshotUrl =
        DeskField::text(QStringLiteral("screenshot_url"), texts(_polish).positionUpdateScreenshotUrlOptional(),
                        QStringLiteral("https://example.com/screenshot.jpg"));
    body->addWidget(_screenshotUrl);

    auto *info = new QFrame;
    info->setObjectName(QStringLiteral("update_info"));
    info->setStyleSheet(Theme::css(QStringLiteral("QFrame#update_info { background: @deskAccent/0.08;"
                                                  " border: 1px solid @deskAccent/0.3; border-radius: 8px; }")));
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(12, 10, 12, 10);
    auto *icon = new QLabel;
    icon->setPixmap(Icons::pixmap(QStringLiteral("info"), 18, Theme::deskAccent));
    auto *infoText = label(texts(_polish).positionUpdateUpdatesHelpYouTrackPosition(), Theme::deskText, 13);
    infoText->setWordWrap(true);
    infoLayout->addWidget(icon, 0, Qt::AlignTop);
    infoLayout->addWidget(infoText, 1);
    body->addWidget(info);

    _submit = new BusyButton(QStringLiteral("position_update_submit"), texts(_polish).positionUpdateAddUpdate(),
                             Theme::deskAccent);
    _submit->setMinimumHeight(44);
    connect(_submit, &QPushButton::clicked, this, [this] { _saveUpdate(); });
    body->addWidget(_submit);
}

QSize PositionUpdateModal::sizeHint() const {
    const QSize inner = _scrollContent ? _scrollContent->sizeHint() : QSize(560, 400);
    return {std::max(inner.width(), 520), inner.height() + 60};
}

void PositionUpdateModal::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LocaleChange || !_emotions)
        return;
    // The chips follow the new language; what was chosen before stays chosen (and is sent), though
    // no chip of the new language shows it.
    _polish = S::of(this).isPolish();
    _emotions->setOptions(availableEmotions(_polish));
    _emotions->setChosen(_selectedEmotions);
}

void PositionUpdateModal::toggleEmotion(const QString &emotion, bool chosen) {
    // Re-choosing moves an emotion to the end: the order is the order of choosing.
    _selectedEmotions.removeAll(emotion);
    if (chosen)
        _selectedEmotions.append(emotion);
    _emotions->setChosen(_selectedEmotions);
}

QCoro::Task<> PositionUpdateModal::_saveUpdate() {
    if (_isSaving || !_form->validate())
        co_return;
    QPointer<PositionUpdateModal> self(this);
    _isSaving = true;
    _submit->setBusy(true);
    const bool polish = _polish;
    try {
        const auto userId = currentUserId();
        if (!userId)
            throw JournalFailure(texts(polish).positionUpdateUserNotAuthenticated());
        const auto data =
            updateData(_updateText->text(), _selectedEmotions, _emotionsDescription->text(), _screenshotUrl->text());
        logLine(QStringLiteral("🔍"), QStringLiteral("Payload of %1 fields").arg(data.size()));
        const QJsonObject object = TradingJournalService::toObject(data);
        const auto created = co_await TradingJournalService::addPositionUpdate(*userId, _entryId, object, _writeKey);
        if (!self)
            co_return;
        if (!created)
            throw JournalFailure(texts(polish).positionUpdateFailedToAddUpdate());
        _isSaving = false;
        closeBarrierDialog(this, QVariant::fromValue(*created));
        co_return;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error saving update: ") + QString::fromUtf8(e.what()));
        if (self)
            showFailure(this, texts(polish).positionUpdateErrorSaving() + failureText(e, this));
    }
    if (!self)
        co_return;
    _isSaving = false;
    _submit->setBusy(false);
}
