// Package parts and relationships: relationship parts, target resolution, and parts found by
// their package names.
#include <gtest/gtest.h>

#include <string>

#include "xlsx/result_codes.h"
#include "xlsx/xlsx_package.h"
#include "zip_builder.h"

namespace {

// Views the string's bytes in place without copying, so the string must outlive every reader or
// stream built on the span, as each caller here keeps it in scope.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads the relationships and hands back the thrown XlsxError, so a test can check code and
// message together in one value.
XlsxError error_of(const std::string& rels) {
    TXLSXRelations relations;
    TXMLReader reader(bytes_of(rels));
    try {
        relations.Read(reader);
    } catch (const XlsxError& e) {
        return e;
    }
    // Read threw nothing: kOk with an empty message makes a test that expects a failure fail on
    // the code comparison instead of escaping with an exception.
    return XlsxError(xlsx_codes::kOk, "");
}

}  // namespace

// A Relationship nested in another element is still read, an element of another name with the same
// attributes is not, and a repeated Id keeps both entries in document order.
TEST(XLSXRelations, ReadsRelationshipsAtAnyDepthOnly) {
    const std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"t1\" Target=\"worksheets/a.xml\"/>"
        "<group><Relationship Id=\"rId2\" Type=\"t2\" Target=\"b.xml\" TargetMode=\"External\"/>"
        "<Other Id=\"rId3\" Type=\"t3\" Target=\"c.xml\"/></group>"
        "<Relationship Id=\"rId1\" Type=\"t4\" Target=\"d.xml\"/></Relationships>";
    TXLSXRelations relations;
    // This entry must be gone after Read, which shows that Read clears what was there before
    // loading.
    relations.Add(u"old", u"t", u"x");
    TXMLReader reader(bytes_of(rels));
    relations.Read(reader);
    ASSERT_EQ(relations.Count(), 3);  // emptied first; only Relationship elements count
    EXPECT_FALSE(relations.Has(u"old"));
    EXPECT_FALSE(relations.Has(u"rId3"));
    EXPECT_EQ(relations.Find(u"rId1")->Target, u"d.xml");  // the later one wins the index
    // Items stay in document order, so Item(0) is still the first rId1 even though Find(u"rId1")
    // returns the later one.
    EXPECT_EQ(relations.Item(0).Target, u"worksheets/a.xml");
    EXPECT_TRUE(relations.Find(u"rId2")->is_external());
    EXPECT_EQ(relations.Find(u"RID2"), nullptr);  // identifiers are case-sensitive
    // Equality ignores the identifier.
    EXPECT_EQ(relations.Item(0), (TXLSXRelation{u"other", u"t1", u"worksheets/a.xml", u""}));
    // The hash also ignores the identifier, so two relations that compare equal hash the same.
    EXPECT_EQ(relations.Item(0).hash(),
              (TXLSXRelation{u"x", u"t1", u"worksheets/a.xml", u""}).hash());
}

// An element with no attributes at all gets kNoAttributes rather than a not-found error for Id;
// after that, each required attribute, when it is the only one missing, is named in its message.
TEST(XLSXRelations, RequiredAttributesFailWithTheirMessages) {
    const XlsxError bare = error_of("<Relationships><Relationship/></Relationships>");
    EXPECT_EQ(bare.code(), xlsx_codes::kNoAttributes);
    EXPECT_STREQ(bare.what(), "Current tag doesn't have attributes");
    // Builds the element from the other two attributes: with "Type" missing, the element is
    // <Relationship Id="v" Target="v"/>.
    for (const char* missing : {"Id", "Type", "Target"}) {
        std::string element = "<Relationship";
        for (const char* name : {"Id", "Type", "Target"})
            if (std::string(name) != missing) element += std::string(" ") + name + "=\"v\"";
        const XlsxError e = error_of("<Relationships>" + element + "/></Relationships>");
        EXPECT_EQ(e.code(), xlsx_codes::kAttributeNotFound);
        EXPECT_EQ(std::string(e.what()), std::string("Attribute \"") + missing + "\" not found");
    }
}

// One resolution case: the part the relationship belongs to, its target, and the expected part
// name, where an empty name means the target names no part.
struct TargetCase {
    std::u16string_view source;
    std::u16string_view target;
    std::u16string_view part;
};

// Targets resolve against the source's folder (/xl/ here), and absolute targets stay as given; for
// example "./worksheets/./a/../sheet2.xml" becomes /xl/worksheets/a/../sheet2.xml, then
// /xl/worksheets/sheet2.xml.
TEST(ResolvePartName, FollowsThePackagingRules) {
    const TargetCase cases[] = {
        {u"/xl/workbook.xml", u"worksheets/sheet1.xml", u"/xl/worksheets/sheet1.xml"},
        {u"/xl/workbook.xml", u"/xl/worksheets/sheet1.xml", u"/xl/worksheets/sheet1.xml"},
        {u"/xl/workbook.xml", u"../xl/worksheets/sheet1.xml", u"/xl/worksheets/sheet1.xml"},
        {u"/xl/workbook.xml", u"./worksheets/./a/../sheet2.xml", u"/xl/worksheets/sheet2.xml"},
        {u"/xl/workbook.xml", u"worksheets\\sheet3.xml", u"/xl/worksheets/sheet3.xml"},
        {u"/xl/workbook.xml", u"../../../sheet.xml", u"/sheet.xml"},  // no climbing past the root
        {u"/xl/worksheets/sheet1.xml", u"../drawings/d1.xml#frag", u"/xl/drawings/d1.xml"},
        {u"/xl/workbook.xml", u"http://example.com/a.xml", u""},
        {u"/xl/workbook.xml", u"worksheets/", u""},
        {u"/xl/workbook.xml", u"", u""},
    };
    for (const TargetCase& c : cases) {
        // The message narrows each UTF-16 unit to a char; this is readable only because every
        // target here is ASCII.
        EXPECT_EQ(resolve_part_name(c.source, c.target), c.part)
            << std::string(c.target.begin(), c.target.end());
    }
    // The relationships part sits in a _rels folder beside its part and takes the part's file name
    // plus ".rels".
    EXPECT_EQ(relationships_part_name(u"/xl/worksheets/sheet1.xml"),
              u"/xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_EQ(relationships_part_name(u"/xl/workbook.xml"), u"/xl/_rels/workbook.xml.rels");
}

// Part names are looked up without regard to case, and the leading slash of a package name maps
// onto a zip entry stored without one.
TEST(XLSXFileReader, HandsOutPartsByPackageName) {
    const std::vector<std::uint8_t> zip =
        build_zip({{"xl/workbook.xml", "<workbook/>"}, {"xl/styles.xml", std::string(300, ' ')}});
    MemoryStream stream(zip);
    TXLSXFileReader package;
    package.Open(stream);
    EXPECT_TRUE(package.IsOpen());
    auto reader = package.XmlReader(u"/XL/WORKBOOK.XML");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ(reader->Name(), "workbook");
    // PartSize reports the entry's uncompressed length, which is 300 bytes here; a part that is
    // absent gives 0 and a null stream or reader rather than an exception.
    EXPECT_EQ(package.PartSize(u"/xl/styles.xml"), 300u);
    EXPECT_EQ(package.PartSize(u"/xl/sharedStrings.xml"), 0u);
    EXPECT_EQ(package.PartStream(u"/xl/sharedStrings.xml"), nullptr);
    EXPECT_EQ(package.XmlReader(u"/xl/sharedStrings.xml"), nullptr);

    // A second Open on a package that is already open must throw; FAIL is reached only if it does
    // not.
    MemoryStream again(zip);
    try {
        package.Open(again);
        FAIL() << "a second open succeeded";
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.code(), xlsx_codes::kArchiveAlreadyOpened);
        EXPECT_STREQ(e.what(), "Archive is already opened");
    }
}

// Bytes that are not a zip archive throw kCantOpenZipArchive, and the reader stays closed
// afterwards, so later part requests give null.
TEST(XLSXFileReader, NotAnArchiveFailsAndLeavesTheReaderClosed) {
    const std::string text = "this is not a zip archive at all, just text";
    MemoryStream stream(bytes_of(text));
    TXLSXFileReader package;
    try {
        package.Open(stream);
        FAIL() << "opened";
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.code(), xlsx_codes::kCantOpenZipArchive);
    }
    EXPECT_FALSE(package.IsOpen());
    EXPECT_EQ(package.PartStream(u"/xl/workbook.xml"), nullptr);
}
