#pragma once

// What the room controller needs of the message list's scrolling. The list is drawn reversed:
// offset 0 shows the newest message at the bottom.
class ChatScrollView {
public:
    virtual ~ChatScrollView() = default;

    // Whether the list is on screen, so that its offset means something.
    virtual bool isAttached() const = 0;
    virtual double offset() const = 0;
    // An animation with an ease-out curve.
    virtual void animateTo(double offset, int durationMs) = 0;
};
