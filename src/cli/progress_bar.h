// The progress bar that long commands draw on stderr when it is a terminal: a label, thirty
// cells and the percentage, redrawn in place only when something shown changes, and wiped
// before anything else is printed.
#pragma once

#include <string>
#include <string_view>

class ProgressBar {
public:
    // Draws only when stderr is a terminal.
    ProgressBar();
    // Wipes the bar.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Shows the label (padded to nine characters; a longer one gets one blank after it) and the
    // percentage, 0 to 100.
    void show(std::string_view label, int percent);
    // Removes the bar from the line, so that a message can follow.
    void clear();

private:
    bool enabled_;
    bool shown_ = false;
    int percent_ = -1;
    std::string label_;
};
