#include "widgets/form_field.h"

#include "test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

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

TEST(FormField, AnEditHidesTheMessageAndKeepsItsLinesPlaceUntilTheNextOne) {
    QWidget form;
    auto *column = new QVBoxLayout(&form);
    auto *field = new FormField("mail", FormField::Kind::Email, &form);
    auto *below = new QLineEdit(&form);
    column->addWidget(field);
    column->addWidget(below);
    column->addStretch();
    form.resize(400, 400);
    form.show();
    field->setError(QStringLiteral("Enter a valid email address"));
    testing_support::pump(10);
    const int place = below->y();
    QTest::keyClicks(field->edit(), "a");
    testing_support::pump(10);
    EXPECT_FALSE(field->error()) << "an edit takes the old message away";
    EXPECT_EQ(field->edit()->styleSheet().contains("#FF3B30"), false);
    EXPECT_EQ(below->y(), place) << "without moving what lies below";
    field->setError(std::nullopt);
    testing_support::pump(10);
    EXPECT_LT(below->y(), place) << "the next call lets the line go";
}
