#include "features/market/currency_data.h"

#include "l10n/s.h"

const QList<CurrencyData> &CurrencyData::table() {
    static const QList<CurrencyData> currencies{
        {QStringLiteral("USD"), QStringLiteral("🇺🇸"), QStringLiteral("💵"), CurrencyGroup::majors},
        {QStringLiteral("EUR"), QStringLiteral("🇪🇺"), QStringLiteral("💶"), CurrencyGroup::majors},
        {QStringLiteral("GBP"), QStringLiteral("🇬🇧"), QStringLiteral("💷"), CurrencyGroup::majors},
        {QStringLiteral("JPY"), QStringLiteral("🇯🇵"), QStringLiteral("💴"), CurrencyGroup::majors},
        {QStringLiteral("CHF"), QStringLiteral("🇨🇭"), QStringLiteral("🏦"), CurrencyGroup::majors},
        {QStringLiteral("AUD"), QStringLiteral("🇦🇺"), QStringLiteral("🦘"), CurrencyGroup::commodity},
        {QStringLiteral("CAD"), QStringLiteral("🇨🇦"), QStringLiteral("🍁"), CurrencyGroup::commodity},
        {QStringLiteral("NZD"), QStringLiteral("🇳🇿"), QStringLiteral("🥝"), CurrencyGroup::commodity},
        {QStringLiteral("CNY"), QStringLiteral("🇨🇳"), QStringLiteral("🐉"), CurrencyGroup::others},
    };
    return currencies;
}

const CurrencyData *CurrencyData::find(const QString &code) {
    for (const CurrencyData &currency : table())
        if (currency.code == code)
            return &currency;
    return nullptr;
}

QString CurrencyData::getDescription(const QString &code, const QWidget *context) {
    const S &s = S::of(context);
    using Getter = QString (S::*)() const;
    static const QHash<QString, Getter> names{
        {QStringLiteral("USD"), &S::currencyUsd}, {QStringLiteral("EUR"), &S::currencyEur},
        {QStringLiteral("GBP"), &S::currencyGbp}, {QStringLiteral("JPY"), &S::currencyJpy},
        {QStringLiteral("CHF"), &S::currencyChf}, {QStringLiteral("AUD"), &S::currencyAud},
        {QStringLiteral("CAD"), &S::currencyCad}, {QStringLiteral("NZD"), &S::currencyNzd},
        {QStringLiteral("CNY"), &S::currencyCny}};
    const auto getter = names.find(code);
    return getter == names.end() ? code : (s.*getter.value())();
}

QString CurrencyData::groupTitle(CurrencyGroup group, const QWidget *context) {
    const S &s = S::of(context);
    switch (group) {
    case CurrencyGroup::majors:
        return s.majorCurrencies();
    case CurrencyGroup::commodity:
        return s.commodityCurrencies();
    case CurrencyGroup::others:
        return s.otherCurrencies();
    }
    return {};
}
