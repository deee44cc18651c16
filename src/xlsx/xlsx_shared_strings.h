// The shared strings part of an .xlsx package ("/xl/sharedStrings.xml"): the texts that string
// cells refer to by their 0-based position, held in one block for the whole read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xml_access.h"
#include "xlsx/xml_reader.h"

class TXLSXSharedStrings {
public:
    // Reads the part: the first "sst" element (none: "ParseSST: 'sst' tag not found!",
    // kSstNotFound) and every "si" item inside it, each item's text joined from its plain text and
    // rich-text runs (phonetic runs left out) with the _xHHHH_ escapes decoded. The "uniqueCount"
    // is only the writer's claim: every item present is read, whatever it says (writers leave it
    // out, and Excel has been seen to announce an item it did not write).
    void Read(TXMLReader& reader);

    std::size_t Count() const { return starts_.size(); }
    // The text at a 0-based position; empty outside 0..Count - 1.
    std::u16string_view At(long long index) const;

private:
    std::u16string pool_;              // every text, one after the other
    std::vector<std::size_t> starts_;  // where each text begins in the pool
};

// The text of a cell or string item read as UTF-8, as UTF-16 with the _xHHHH_ escapes of
// spreadsheet text decoded ("_x000D_" a carriage return, "_x005F_" a literal underscore).
void append_spreadsheet_text(std::string_view utf8, std::u16string& out);
