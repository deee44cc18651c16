// What the benchmarks of the conversion road share: a conversion host that answers like a user
// who converts the sheet "Data" with its header row, and a scratch folder for the tables.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "converter/sheet_converter.h"

class BenchHost final : public ConversionHost {
public:
    explicit BenchHost(std::string folder) : folder_(std::move(folder)) {}
    std::u16string ActiveSheetCaption() override { return u"Data"; }
    bool HeaderChecked() override { return true; }
    std::string AppDir() override { return folder_; }
    void ShowMessage(std::u16string_view, MessageKind, std::string_view detail) override {
        failure_ = std::string(detail);
    }
    bool AskOverwrite(std::string_view) override { return true; }
    const std::string& failure() const { return failure_; }

private:
    std::string folder_;
    std::string failure_;
};

// A fresh folder under the system's temporary folder, named after the benchmark and process.
inline std::filesystem::path bench_folder(const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}
