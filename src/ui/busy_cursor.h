// BusyCursor: the hourglass over the whole application for as long as the guard lives, taken
// down again on every way out of the block (a return, a failure, an exception).
#pragma once

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Takes the hourglass down before the guard ends (once; later calls do nothing).
    void release();

private:
    bool shown_ = true;
};
