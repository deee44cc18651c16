/*
 * Draws a one-line progress bar on standard error and wipes it again. Nothing is drawn unless
 * stderr was a terminal at construction; the last label and percentage are remembered so that a
 * repeated show() writes nothing, and clear() resets them so that the next show() always redraws.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::show(std::string_view label, int percent) {
    if (!enabled_) return;
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_ && label == label_) return;
    percent_ = percent;
    label_ = label;
    constexpr int kBarWidth = 30;
    // Integer division rounds down: 50% fills 15 of the 30 cells, and 99% fills 29.
    const int filled = percent * kBarWidth / 100;
    std::string padded = label_;
    if (padded.size() < 9) {
        padded.resize(9, ' ');
    } else {
        padded += ' ';
    }
    std::cerr << "\r" << padded << '[' << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << percent
              << "%" << std::flush;
    shown_ = true;
}

void ProgressBar::clear() {
    if (!shown_) return;
    // "\r" returns to the start of the line and "\033[K" erases from there to its end.
    std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
    // -1 is never a clamped percentage, so the next show() redraws even with the same label and
    // value.
    percent_ = -1;
    label_.clear();
}
