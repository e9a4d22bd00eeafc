#pragma once

#include "features/chat/chat_message.h"

#include <QWidget>

class WatermarkedImage;

// One message of the AI persona's trading room on the signals tab's replay, whoever sent it: the
// robot's avatar and a card with the persona's heading, the text and the picture. Its time is
// the device's local time (not the zone the member chose); a picture that fails takes no space.
class AiPersonaBubble final : public QWidget {
    Q_OBJECT
public:
    explicit AiPersonaBubble(ChatMessage message, QWidget *parent = nullptr);

    const ChatMessage &message() const { return _message; }
    // "HH:mm" of the device's local time, and "  (edytowane)" after an edit.
    static QString timeText(const ChatMessage &message);
    WatermarkedImage *image() const { return _image; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    ChatMessage _message;
    WatermarkedImage *_image = nullptr;
};
