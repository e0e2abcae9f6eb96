#pragma once

// The number shown on the application's launcher icon. Called on the GUI
// thread; a desktop without such a badge ignores it.
class Badge {
public:
    virtual ~Badge() = default;
    // 0 removes the badge.
    virtual void setCount(int count) = 0;
};
