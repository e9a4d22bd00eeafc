#include "utils/decimal_input.h"

#include <QLineEdit>
#include <QRegularExpression>

std::optional<double> parseDecimalFlexible(const QString &text) {
    QString s = text.trimmed();
    s.remove(u' ');
    s.remove(QChar(0x00A0));
    s.replace(u',', u'.');
    if (s.isEmpty() || s == u"." || s == u"-" || s == u"-.")
        return std::nullopt;
    if (s.endsWith(u'.') || s.endsWith(u'-'))
        s.chop(1);
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    if (!number.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = s.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QString> decimalValidator(const std::optional<QString> &value, const QString &fieldName) {
    const QString v = value ? value->trimmed() : QString();
    if (v.isEmpty())
        return QStringLiteral("Podaj ") + fieldName;
    static const QRegularExpression shape(QStringLiteral(R"(^-?[0-9]*([.,][0-9]+)?$)"));
    if (!shape.match(v).hasMatch())
        return QStringLiteral("Użyj tylko cyfr oraz , lub .");
    if (!parseDecimalFlexible(v))
        return QStringLiteral("Nieprawidłowa liczba (") + fieldName + u')';
    return std::nullopt;
}

TextEditingValue DecimalCommaDotFormatter::formatEditUpdate(const TextEditingValue &,
                                                            const TextEditingValue &newValue) const {
    QString kept;
    for (const QChar c : newValue.text)
        if ((c >= u'0' && c <= u'9') || c == u',' || c == u'.' || c == u'-')
            kept += c;
    QString text;
    bool separatorSeen = false;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QChar c = kept.at(i);
        if (c == u'-' && i != 0)
            continue;
        if (c == u',' || c == u'.') {
            if (separatorSeen)
                continue;
            separatorSeen = true;
        }
        text += c;
    }
    const int end = int(text.size());
    return TextEditingValue{text, end, end, -1, -1};
}

void DecimalCommaDotFormatter::attach(QLineEdit *field) {
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &typed) {
        const TextEditingValue formatted = DecimalCommaDotFormatter().formatEditUpdate({}, {typed});
        if (formatted.text != typed) {
            field->setText(formatted.text);
            field->setCursorPosition(formatted.selectionExtent);
        }
    });
}
