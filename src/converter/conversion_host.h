// What the conversion road asks of the program around it: the caption of the sheet on display,
// the header flag, the folder of the working files, showing a message, the table creator's
// overwrite question and progress. The main window answers with its widgets, xls2dbf with its
// arguments and the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class MessageKind { information, warning, error };

// The long steps of a conversion, for progress displays.
enum class ConversionStep { layout, transfer };

class ConversionHost {
public:
    virtual ~ConversionHost() = default;

    // The caption of the sheet on display (the name the sheet is looked up by).
    virtual std::u16string ActiveSheetCaption() = 0;
    // Whether the first selected row holds the column names; read when each step starts.
    virtual bool HeaderChecked() = 0;
    // The folder of the working files ("AppDir"), ending in "/".
    virtual std::string AppDir() = 0;
    // Shows one of the road's fixed texts. `detail` is the engine's own English text of the
    // failure behind it (empty when there is none); a window shows only the fixed text.
    virtual void ShowMessage(std::u16string_view text, MessageKind kind,
                             std::string_view detail) = 0;
    // The table creator's question whether an existing table may be replaced; true for OK.
    virtual bool AskOverwrite(std::string_view text) = 0;
    // `done` of `total` units of a long step; called often, so keep it cheap.
    virtual void Progress(ConversionStep step, std::int64_t done, std::int64_t total) {
        (void)step;
        (void)done;
        (void)total;
    }
};
