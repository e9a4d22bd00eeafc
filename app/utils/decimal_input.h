#pragma once

#include <QString>

#include <optional>

class QLineEdit;

// Decimal input for price fields, where users type either "," or "." as the decimal separator.

// "1 234,50" -> 1234.5; "12," -> 12; "-" -> nothing; "1.234,5" -> nothing.
std::optional<double> parseDecimalFlexible(const QString &text);

// An error message for a form field (Polish only), or nothing when the value is valid.
std::optional<QString> decimalValidator(const std::optional<QString> &value, const QString &fieldName);

// The text and cursor a text field shows.
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    bool operator==(const TextEditingValue &) const = default;
};

// Keeps only digits, one leading "-" and the first "," or "." of what was typed; the cursor goes
// to the end.
class DecimalCommaDotFormatter final {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const;

    // Applies the formatter to every edit the user makes in `field`.
    static void attach(QLineEdit *field);
};
