// The process-wide regional settings every layer formats and parses with: the ANSI and OEM code
// pages, the decimal separator and the date and time formats.
#pragma once

#include <string>

struct RegionalSettings {
    int ansi_code_page = 936;  // GBK
    int oem_code_page = 936;
    char decimal_separator = '.';
    std::string short_date_format = "yyyy/M/d";
    std::string long_time_format = "H:mm:ss";
    std::string short_time_format = "H:mm";
};

// The one settings object of the process, with the defaults above until someone changes it.
RegionalSettings& regional_settings();

// Replaces the process-wide settings for its lifetime and restores the previous ones after; for
// tests and for a command line that sets the code page.
class ScopedRegionalSettings {
public:
    explicit ScopedRegionalSettings(const RegionalSettings& settings)
        : saved_(regional_settings()) {
        regional_settings() = settings;
    }
    ~ScopedRegionalSettings() { regional_settings() = saved_; }
    ScopedRegionalSettings(const ScopedRegionalSettings&) = delete;
    ScopedRegionalSettings& operator=(const ScopedRegionalSettings&) = delete;

private:
    RegionalSettings saved_;
};
