// Builds small .xlsx packages for the tests: the workbook part with its sheets, the workbook
// relationships, and whatever other parts a test gives, in one ZIP archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zip_builder.h"

struct SheetFixture {
    SheetFixture(std::string sheet_name, std::string part, std::string extra_attributes = "",
                 std::string relation_target = "")
        : name(std::move(sheet_name)),
          xml(std::move(part)),
          attributes(std::move(extra_attributes)),
          target(std::move(relation_target)) {}
    std::string name;
    std::string xml;         // the worksheet part; empty: no part (and no relation)
    std::string attributes;  // extra attributes of the sheet element (state="hidden")
    std::string target;      // the relation's target; default worksheets/sheetN.xml
};

inline constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A worksheet part around the given sheetData content.
inline std::string worksheet(const std::string& rows, const std::string& after = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMainNs +
           "\" xmlns:r=\"" + kRelNs + "\"><sheetData>" + rows + "</sheetData>" + after +
           "</worksheet>";
}

inline std::string shared_strings(const std::vector<std::string>& items,
                                  const std::string& sst_attributes = "") {
    std::string xml = std::string("<sst xmlns=\"") + kMainNs + "\"" + sst_attributes + ">";
    for (const std::string& item : items)
        xml += "<si>" + item + "</si>";
    return xml + "</sst>";
}

inline std::string styles_part(const std::string& content) {
    return std::string("<styleSheet xmlns=\"") + kMainNs + "\">" + content + "</styleSheet>";
}

// The package: workbook.xml listing the sheets (workbook_head goes inside <workbook> before
// <sheets>, workbook_tail after it), its relationships, the sheet parts and the extra parts
// (styles, shared strings, ...).
inline std::vector<std::uint8_t> make_package(const std::vector<SheetFixture>& sheets,
                                              std::vector<ZipFixtureEntry> extra = {},
                                              const std::string& workbook_head = "",
                                              const std::string& workbook_tail = "") {
    std::string workbook = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMainNs +
                           "\" xmlns:r=\"" + kRelNs + "\">" + workbook_head + "<sheets>";
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<ZipFixtureEntry> entries;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
                    "\" " + sheets[i].attributes + "/>";
        if (sheets[i].xml.empty()) continue;
        const std::string target =
            sheets[i].target.empty() ? "worksheets/sheet" + n + ".xml" : sheets[i].target;
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"" +
                target + "\"/>";
        entries.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].xml});
    }
    workbook += "</sheets>" + workbook_tail + "</workbook>";
    rels += "</Relationships>";
    entries.push_back({"xl/workbook.xml", workbook});
    entries.push_back({"xl/_rels/workbook.xml.rels", rels});
    for (ZipFixtureEntry& e : extra)
        entries.push_back(std::move(e));
    return build_zip(entries);
}
