#include "widgets/form_field.h"

#include "test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(FormField, APasswordFieldIsMaskedAndItsEyeShowsAndHidesTheText) {
    FormField field("pw", FormField::Kind::Password);
    ASSERT_NE(field.eyeAction(), nullptr);
    EXPECT_EQ(field.eyeAction()->objectName(), "pw_eye");
    EXPECT_TRUE(field.isMasked());
    const qint64 maskedIcon = field.eyeAction()->icon().pixmap(20, 20).cacheKey();
    field.eyeAction()->trigger();
    EXPECT_FALSE(field.isMasked());
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Normal);
    EXPECT_NE(field.eyeAction()->icon().pixmap(20, 20).cacheKey(), maskedIcon) << "a struck-out eye while shown";
    field.eyeAction()->trigger();
    EXPECT_TRUE(field.isMasked());

    FormField plain("name", FormField::Kind::Text);
    EXPECT_EQ(plain.eyeAction(), nullptr);
    EXPECT_FALSE(plain.isMasked());
    FormField email("mail", FormField::Kind::Email);
    EXPECT_TRUE(email.edit()->inputMethodHints() & Qt::ImhEmailCharactersOnly);
}

TEST(FormField, TheMessageLineShowsUnderTheFieldAndOutlinesItInRed) {
    FormField field("mail", FormField::Kind::Email);
    field.setLabel("Email");
    field.show();
    auto *line = field.findChild<QLabel *>("mail_error");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(field.error());
    EXPECT_TRUE(line->isHidden());
    const QString calm = field.edit()->styleSheet();

    field.setError(QStringLiteral("Enter a valid email address"));
    EXPECT_EQ(field.error(), "Enter a valid email address");
    EXPECT_FALSE(line->isHidden());
    EXPECT_GT(line->y(), field.edit()->geometry().bottom()) << "under the field";
    EXPECT_TRUE(field.edit()->styleSheet().contains("#FF3B30"));

    field.setError(std::nullopt);
    EXPECT_FALSE(field.error());
    EXPECT_EQ(field.edit()->styleSheet(), calm);
    testing_support::saveScreenshot(&field, "form_field");
}
