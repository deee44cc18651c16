/*
 * Tests the XML pull reader by feeding it text either as one span or through a stream that hands
 * out a byte or a few bytes per read. The helpers trace_of and read_failure run both ways and
 * require the same nodes, values, failure codes and failure positions, so where input blocks end
 * must never change the result. The tests check node types and depths, encodings, entity
 * replacement, line-end handling, prefixed names, moving between attributes and their element,
 * Skip, tokens longer than a block, malformed input, depth and attribute limits, attribute
 * conversions and opening files.
 */
#include "xlsx/xml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"
#include "xlsx/result_codes.h"

namespace {

// Literals convert to views of static storage, so readers may keep these spans.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    // The span views the caller's own buffer, so the string must stay alive as long as any reader
    // or stream built on it; every helper here keeps its xml argument alive for that long.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Hands out at most `chunk` bytes per read, so that tokens straddle block ends everywhere.
class TrickleStream final : public ByteStream {
public:
    TrickleStream(const std::string& text, std::size_t chunk)
        : inner_(bytes_of(text)), chunk_(chunk) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        // Caps each request at chunk bytes; first(n) never exceeds the caller's buffer, so a chunk
        // of 7000 against a larger buffer returns at most 7000 bytes.
        return inner_.read(buffer.first(std::min(buffer.size(), chunk_)));
    }
    // Seeking, size and position go straight to the inner stream, so only how much one read
    // returns is throttled.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        return inner_.seek(offset, origin);
    }
    std::int64_t size() const override { return inner_.size(); }
    std::int64_t position() const override { return inner_.position(); }

private:
    MemoryStream inner_;
    std::size_t chunk_;
};

std::string utf8(std::u16string_view s) {
    return CodePage::utf16_to_utf8(s);
}

// One line per node: type code, depth, name, "=" value, and "/" for an empty element; the
// attributes follow as [name=value].
std::string trace(TXMLReader& r) {
    std::string out;
    // The integer of the node type is printed, so the expected strings rely on its numbering: in
    // DeliversNodesWithDepths, 4 is a start element, 5 an end element and 7 text.
    while (r.Read()) {
        out += std::to_string(static_cast<int>(r.NodeType())) + " " + std::to_string(r.Depth()) +
               " " + std::string(r.Name());
        // No "=" is written for an empty value, so an empty value and a node without a value trace
        // alike.
        if (!r.Value().empty()) out += "=" + utf8(r.Value());
        // The "/" is limited to start elements, because IsEmptyElement also reports true on a Text
        // node.
        if (r.NodeType() == XmlNodeType::StartElement && r.IsEmptyElement()) out += " /";
        for (int i = 0; i < r.AttributeCount(); ++i)
            out += " [" + std::string(r.Attribute(i)->name()) + "=" +
                   utf8(r.Attribute(i)->value()) + "]";
        out += "\n";
    }
    return out;
}

// The trace read whole and read a byte at a time must agree; returns it.
std::string trace_of(const std::string& xml) {
    // The whole-input trace is the one returned, so callers compare against a single expected
    // string.
    TXMLReader whole(bytes_of(xml));
    std::string a = trace(whole);
    TrickleStream trickle(xml, 1);
    TXMLReader bytewise(trickle);
    // EXPECT rather than ASSERT: a mismatch is reported, but the trace is still returned and
    // checked by the caller.
    EXPECT_EQ(trace(bytewise), a) << "read a byte at a time: " << xml;
    return a;
}

struct Failure {
    int code = xlsx_codes::kOk;
    std::string message;
};

// Only XlsxError is caught, so any other exception escapes and fails the test; a call that
// completes yields code kOk and an empty message.
Failure failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const XlsxError& e) {
        return {e.code(), e.what()};
    }
    return {};
}

Failure read_failure(const std::string& xml) {
    // This pass reads Value on every node. The code check below then requires Read alone, in the
    // bytewise pass, to raise the same failures.
    Failure whole = failure_of([&] {
        TXMLReader r(bytes_of(xml));
        while (r.Read()) {
            (void)r.Value();
        }
    });
    Failure bytewise = failure_of([&] {
        TrickleStream trickle(xml, 1);
        TXMLReader r(trickle);
        while (r.Read()) {
        }
    });
    // Where a failure is said must not depend on where the blocks of input end.
    const auto said = [](const Failure& f) {
        return f.message.substr(0, f.message.find(" context: "));
    };
    EXPECT_EQ(said(whole), said(bytewise)) << xml;
    EXPECT_EQ(whole.code, bytewise.code) << xml;
    return whole;
}

std::u16string first_text(const std::string& xml) {
    TXMLReader r(bytes_of(xml));
    while (r.Read())
        if (r.NodeType() == XmlNodeType::Text || r.NodeType() == XmlNodeType::CData)
            return r.Value();
    return u"<none>";
}

}  // namespace

TEST(XMLReader, DeliversNodesWithDepths) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<!DOCTYPE note [<!ELEMENT note (#PCDATA)>]>"
        "<worksheet xmlns=\"urn:x\"><!-- a comment -->"
        "<sheetData><row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"/></row>"
        "</sheetData><?mso-app keep?><![CDATA[<raw> & text]]></worksheet>\n";
    // The declaration, the DOCTYPE and the root all sit at depth 0, and text inside v sits at 5.
    // The DOCTYPE has an empty name and its internal subset as value. The comment keeps its
    // markers. A processing instruction gives its target as name and the rest as value. CDATA
    // drops its markers and keeps "&" as written. The final "\n" produces no node.
    EXPECT_EQ(trace_of(xml),
              "8 0 xml=version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"\n"
              "2 0 = note [<!ELEMENT note (#PCDATA)>]\n"
              "4 0 worksheet [xmlns=urn:x]\n"
              "1 1 =<!-- a comment -->\n"
              "4 1 sheetData\n"
              "4 2 row [r=1] [spans=1:2]\n"
              "4 3 c [r=A1] [t=s]\n"
              "4 4 v\n"
              "7 5 =0\n"
              "5 4 v\n"
              "5 3 c\n"
              "4 3 c / [r=B1]\n"
              "5 2 row\n"
              "5 1 sheetData\n"
              "10 1 mso-app=keep\n"
              "3 1 =<raw> & text\n"
              "5 0 worksheet\n");
}

TEST(XMLReader, ByteOrderMarksAndUtf16) {
    // A UTF-8 byte order mark is dropped before the first node; empty input yields no nodes and no
    // failure.
    EXPECT_EQ(trace_of("\xEF\xBB\xBF<a>x</a>"), "4 0 a\n7 1 =x\n5 0 a\n");
    EXPECT_EQ(trace_of(""), "");
    // UTF-16 with a byte order mark, and UTF-16 without one, as some writers store parts.
    for (const std::string& xml :
         {std::string("\xFF\xFE<\0a\0/\0>\0", 10), std::string("\xFE\xFF\0<\0a\0/\0>", 10),
          std::string("\0<\0?\0x\0m\0l", 10), std::string("<\0a\0", 4)}) {
        // The inputs are UTF-16 with little- and big-endian marks and two unmarked forms with a
        // zero byte beside "<". Lengths are given explicitly because the literals contain NUL
        // bytes, and each fails with the same exact message in both passes.
        Failure f = read_failure(xml);
        EXPECT_EQ(f.code, xlsx_codes::kUtf16NotSupported);
        EXPECT_EQ(f.message, "UTF-16 encoding is not supported!");
    }
}

TEST(XMLReader, ReplacesEntities) {
    struct Case {
        std::string xml;
        std::u16string text;
    };
    for (const Case& c : {
             // Besides decimal and hex references, the cases cover a code point above U+FFFF
             // becoming a surrogate pair in the UTF-16 value, named entities matched regardless of
             // case, leading zeros, raw UTF-8, and an invalid byte turned into U+FFFD.
             Case{"<a>&#65;</a>", u"A"},
             Case{"<a>&#x4E2D;&#20013;</a>", u"\u4E2D\u4E2D"},  // the character, not one byte
             Case{"<a>&#x1F600;</a>", u"\U0001F600"},
             Case{"<a>&AMP;&Lt;&gt;&apos;&quot;</a>", u"&<>'\""},
             Case{"<a>x &amp;&amp; y</a>", u"x && y"},
             Case{"<a>&#0000065;</a>", u"A"},
             Case{"<a>\xE4\xB8\xAD\xE6\x96\x87</a>", u"\u4E2D\u6587"},
             Case{"<a>bad \xFF utf-8</a>", u"bad \uFFFD utf-8"},
         }) {
        EXPECT_EQ(first_text(c.xml), c.text) << c.xml;
        EXPECT_EQ(trace_of(c.xml), "4 0 a\n7 1 =" + utf8(c.text) + "\n5 0 a\n");
    }
    for (std::string bad :
         {"<a>&foo;</a>", "<a>&;</a>", "<a>&#;</a>", "<a>&#x;</a>", "<a>&#12a;</a>",
          "<a>&#X41;</a>", "<a>&#0;</a>", "<a>&#xD800;</a>", "<a>&#x110000;</a>",
          "<a>&#99999999999999999999;</a>", "<a>&amp</a>", "<a b=\"&nbsp;\"/>"}) {
        // The rejected forms include unknown names, empty or non-digit references, an uppercase X,
        // zero, a surrogate, a value beyond U+10FFFF, an overflowing decimal, a missing semicolon,
        // and an unknown entity inside an attribute value.
        Failure f = read_failure(bad);
        EXPECT_EQ(f.code, xlsx_codes::kInvalidEntity) << bad;
        EXPECT_EQ(f.message.rfind("Invalid entity at line 1 position ", 0), 0u) << f.message;
    }
}

TEST(XMLReader, NormalizesLineEnds) {
    // CR LF and a lone CR become LF in text, values, CDATA and comments; a character reference
    // to CR stays a CR.
    EXPECT_EQ(first_text("<a>A\r\nB\rC\n\rD</a>"), u"A\nB\nC\n\nD");
    EXPECT_EQ(first_text("<a><![CDATA[x\r\ny]]></a>"), u"x\ny");
    // Line ends written as character references are kept exactly as written.
    EXPECT_EQ(first_text("<a>A&#13;&#10;B</a>"), u"A\r\nB");
    TXMLReader r(bytes_of("<a v=\"1\r\n2\" w='&#13;'><!--c\r\n--></a>"));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.Attribute("v")->value(), u"1\n2");
    // A reference to CR inside an attribute value likewise stays a CR.
    EXPECT_EQ(r.Attribute("w")->value(), u"\r");
    // The second node is the comment, whose value keeps its markers and has CR LF turned into LF.
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.Value(), u"<!--c\n-->");

    // Stored line breaks of cell text: the escape gives the CR, the XML line end the LF.
    const std::u16string stored = first_text("<t>ABC_x000D_\r\nDEF</t>");
    EXPECT_EQ(stored, u"ABC_x000D_\nDEF");
    // The _x000D_ escape becomes CR and joins the LF, restoring CR LF.
    EXPECT_EQ(decode_xstring_escapes(stored), u"ABC\r\nDEF");
    // _x005F_ escapes the underscore, so "_x005F_x000D_" becomes a literal "_x000D_". "_x00G0_"
    // (not hex) and "_x41_" (only two digits) are left untouched.
    EXPECT_EQ(decode_xstring_escapes(u"a_x005F_x000D_b_x00G0_c_x41_"), u"a_x000D_b_x00G0_c_x41_");
}

TEST(XMLReader, WhitespaceOnlyTextIsNotDelivered) {
    // Text made only of CR, LF, tab or space between tags yields no node.
    EXPECT_EQ(trace_of("<a>\r\n\t <b/>  \n</a>"), "4 0 a\n4 1 b /\n5 0 a\n");
    // Text that has other characters keeps its surrounding spaces.
    EXPECT_EQ(trace_of("<a> a </a>"), "4 0 a\n7 1 = a \n5 0 a\n");
}

TEST(XMLReader, NamesKeepTheirPrefixes) {
    TXMLReader r(bytes_of("<x:row x:r=\"3\" r:id=\"rId1\"/>"));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.Name(), "x:row");
    EXPECT_NE(r.Name(), "row");
    // Names are compared as written, prefix included, so "r" does not find "x:r".
    EXPECT_FALSE(r.HasAttribute("r"));
    EXPECT_TRUE(r.HasAttribute("x:r"));
    EXPECT_FALSE(r.MoveToAttribute("id"));
    EXPECT_TRUE(r.MoveToAttribute("r:id"));
    // After MoveToAttribute, Value gives the attribute's value.
    EXPECT_EQ(r.Value(), u"rId1");
}

TEST(XMLReader, AttributeValuesKeepQuotesAndMarks) {
    // A ">" inside quotes does not end the tag. A single-quoted value may hold double quotes,
    // spaces around "=" are allowed, and an empty value is kept.
    TXMLReader r(bytes_of("<a t=\"say &quot;hi&quot; > 2\" u='it&apos;s \"x\"' v = \"\"/>"));
    ASSERT_TRUE(r.Read());
    ASSERT_EQ(r.AttributeCount(), 3);
    EXPECT_EQ(r.Attribute("t")->value(), u"say \"hi\" > 2");
    EXPECT_EQ(r.Attribute("u")->value(), u"it's \"x\"");
    EXPECT_EQ(r.Attribute("v")->value(), u"");
    // Indexes outside 0..count-1 give nullptr on either side.
    EXPECT_EQ(r.Attribute(3), nullptr);
    EXPECT_EQ(r.Attribute(-1), nullptr);
}

TEST(XMLReader, MovesBetweenAttributesAndTheElement) {
    TXMLReader r(bytes_of("<root><c r=\"A1\" s=\"2\">x</c><d/></root>"));
    ASSERT_TRUE(r.Read());
    EXPECT_FALSE(r.HasAttributes());
    ASSERT_TRUE(r.Read());
    EXPECT_TRUE(r.HasAttributes());
    EXPECT_FALSE(r.IsEmptyElement());
    // While on an attribute, NodeType, Name and Value describe the attribute, but HasAttributes
    // and AttributeCount still report the element's.
    ASSERT_TRUE(r.MoveToAttribute("s"));
    EXPECT_EQ(r.NodeType(), XmlNodeType::Attribute);
    EXPECT_EQ(r.Name(), "s");
    EXPECT_EQ(r.Value(), u"2");
    EXPECT_EQ(r.value_utf8(), "2");
    EXPECT_TRUE(r.HasAttributes());
    EXPECT_EQ(r.AttributeCount(), 2);
    ASSERT_TRUE(r.MoveToElement());
    // MoveToElement returns true only when the reader was on an attribute, so a second call fails.
    EXPECT_FALSE(r.MoveToElement());
    EXPECT_EQ(r.NodeType(), XmlNodeType::StartElement);
    EXPECT_EQ(r.Name(), "c");
    // A failed MoveToAttribute leaves the reader on the element.
    EXPECT_FALSE(r.MoveToAttribute("t"));
    EXPECT_EQ(r.Name(), "c");
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.NodeType(), XmlNodeType::Text);
    // A Text node reports IsEmptyElement as true and has no attributes.
    EXPECT_TRUE(r.IsEmptyElement());
    EXPECT_EQ(r.AttributeCount(), 0);
    EXPECT_FALSE(r.HasAttributes());
}

TEST(XMLReader, SkipPassesOverTheSubtree) {
    const std::string xml =
        "<r><skip a=\"1\"><b>&bogus; text</b><c><d/></c>more</skip><next/><e/></r>";
    TXMLReader r(bytes_of(xml));
    ASSERT_TRUE(r.Read());
    ASSERT_TRUE(r.Read());
    ASSERT_EQ(r.Name(), "skip");
    ASSERT_TRUE(r.MoveToAttribute("a"));
    // Skip works even while positioned on an attribute. It passes the whole subtree, including its
    // end tag, and stops on the sibling at depth 1.
    ASSERT_TRUE(r.Skip());  // text inside is not decoded, so the bad entity goes unnoticed
    EXPECT_EQ(r.Name(), "next");
    EXPECT_EQ(r.Depth(), 1);
    ASSERT_TRUE(r.Skip());  // an empty element: the same as Read
    EXPECT_EQ(r.Name(), "e");
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.NodeType(), XmlNodeType::EndElement);
    // After the root's end tag nothing follows, so Skip returns false.
    EXPECT_FALSE(r.Skip());

    // Text is decoded again after a Skip.
    TXMLReader s(bytes_of("<r><a>x</a><b>&lt;</b></r>"));
    ASSERT_TRUE(s.Read());
    ASSERT_TRUE(s.Read());
    ASSERT_TRUE(s.Skip());
    ASSERT_TRUE(s.Read());
    EXPECT_EQ(s.Value(), u"<");

    // A long skipped text crosses many blocks without being kept.
    const std::string long_text = "<r><a>" + std::string(200000, 'x') + "</a><b/></r>";
    // With 7000-byte blocks, the 200000-character text spans about 29 blocks.
    TrickleStream trickle(long_text, 7000);
    TXMLReader t(trickle);
    ASSERT_TRUE(t.Read());
    ASSERT_TRUE(t.Read());
    ASSERT_TRUE(t.Skip());
    EXPECT_EQ(t.Name(), "b");
}

TEST(XMLReader, LongTokensCrossBlocks) {
    const std::string text(100000, 'q');
    const std::string value(50000, 'v');
    const std::string xml =
        "<a x=\"" + value + "\">" + text + "<!--" + text + "-->" + text + "&amp;\r\n</a>";
    // Blocks of 40000 and 39999 bytes end at different places inside the 50000-byte value and the
    // 100000-byte texts; blocks of 3 split every token many times.
    for (std::size_t chunk : {std::size_t{40000}, std::size_t{39999}, std::size_t{3}}) {
        TrickleStream s(xml, chunk);
        TXMLReader r(s);
        ASSERT_TRUE(r.Read());
        EXPECT_EQ(r.Attribute("x")->value_utf8(), value);
        ASSERT_TRUE(r.Read());
        EXPECT_EQ(r.value_utf8(), text);
        ASSERT_TRUE(r.Read());
        // A comment's value includes "<!--" and "-->", which adds 7 bytes to its text.
        EXPECT_EQ(r.value_utf8().size(), text.size() + 7);
        ASSERT_TRUE(r.Read());
        // The last text joins the run, the decoded "&", and CR LF turned into LF.
        EXPECT_EQ(r.value_utf8(), text + "&\n");
        ASSERT_TRUE(r.Read());
        EXPECT_FALSE(r.Read());
    }
}

TEST(XMLReader, MalformedDocumentsFail) {
    struct Case {
        std::string xml;
        int code;
        std::string message;  // a prefix of the message
    };
    for (const Case& c : {
             // Lines count from 1 and positions from 0, so "< a/>" fails at position 1, where a
             // name should begin. An empty expected message matches any message, so the
             // "<?xml-x?>" case checks only that no failure is raised.
             Case{"text before <a/>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 0"},
             Case{"<a/>tail", xlsx_codes::kUnexpectedToken, "Unexpected token"},
             Case{"<![CDATA[x]]>", xlsx_codes::kUnexpectedToken, "Unexpected token"},
             Case{"<a><!DOCTYPE x></a>", xlsx_codes::kUnexpectedToken, "Unexpected token"},
             Case{"</a>", xlsx_codes::kUnexpectedToken, "Unexpected token"},
             Case{"< a/>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 1 Expected Name"},
             Case{"<a b/>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 4 Expected ="},
             Case{"<a b=c/>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 5 Expected Value"},
             Case{"<a b=%/>", xlsx_codes::kUnexpectedSymbol,
                  "Unexpected symbol % at line 1 at position 5"},
             Case{"<a b= >", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 6 Expected Value"},
             Case{"<a =\"1\">", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 3 Expected attribute"},
             Case{"<a></a x>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 7 Expected >"},
             Case{"<a></a/>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 6 Expected >"},
             Case{"<a><b></b/>></a>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 9 Expected >"},
             Case{"<?xml?><?pi", xlsx_codes::kUnexpectedEndOfFile, "Unexpected end of file!"},
             Case{"<?xml-x?>", xlsx_codes::kOk, ""},
             Case{"<?pi=?>", xlsx_codes::kUnexpectedToken,
                  "Unexpected token at line 1 position 4 Expected whitespace or ?>"},
             Case{"<a>\n  <b>\n</a>", xlsx_codes::kUnexpectedEndOfFile,
                  "Unexpected end of file! token position: 3:4 token type: ttNone current "
                  "position: 3:4"},
             Case{"<a b=\"x", xlsx_codes::kUnexpectedEndOfFile,
                  "Unexpected end of file! token position: 1:5 token type: ttValue current "
                  "position: 1:7"},
             Case{"<a><!-- x -", xlsx_codes::kUnexpectedEndOfFile,
                  "Unexpected end of file! token position: 1:3 token type: ttComment"},
             Case{"<a><![CDATA[x]]", xlsx_codes::kUnexpectedEndOfFile,
                  "Unexpected end of file! token position: 1:3 token type: ttOpenCDATA"},
             Case{"<!DOCTYPE a [<!x>", xlsx_codes::kUnexpectedEndOfFile,
                  "Unexpected end of file! token position: 1:0 token type: ttOpenDoctype"},
             Case{"<a/", xlsx_codes::kUnexpectedEndOfFile, "Unexpected end of file!"},
             Case{"<a><!x></a>", xlsx_codes::kUnexpectedSymbol,
                  "Unexpected symbol ! at line 1 at position 4 context: "},
             Case{"<a\x01/>", xlsx_codes::kUnexpectedSymbol,
                  "Unexpected symbol 0x01 at line 1 at position 2"},
             Case{"<\xE4\xB8\xAD/>", xlsx_codes::kUnexpectedSymbol,
                  "Unexpected symbol 0xE4 at line 1 at position 1"},
             Case{"<a><!-", xlsx_codes::kUnexpectedEndOfFile, "Unexpected end of file!"},
         }) {
        Failure f = read_failure(c.xml);
        EXPECT_EQ(f.code, c.code) << c.xml << " -> " << f.message;
        // Only a prefix is compared, so any context after it may vary.
        EXPECT_EQ(f.message.substr(0, c.message.size()), c.message) << c.xml;
    }
}

TEST(XMLReader, EveryPrefixOfADocumentFailsCleanly) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<sst count=\"2\"><si><t xml:space=\"preserve\"> a&amp;b </t></si>"
        "<si><r><rPr><b/></rPr><t>&#x4E2D;</t></r></si><!-- end --></sst>";
    const std::size_t root = xml.find("<sst");
    // Starting one past "<sst" makes every cut fall inside the root element. None of these
    // prefixes is complete, and each must fail with some code, equally in both passes.
    for (std::size_t n = root + 1; n < xml.size(); ++n) {
        Failure f = read_failure(xml.substr(0, n));
        EXPECT_NE(f.code, xlsx_codes::kOk) << n;
    }
    // The full text reads without failure, so the prefix failures come from the cuts alone.
    EXPECT_EQ(read_failure(xml).code, xlsx_codes::kOk);
}

TEST(XMLReader, LimitsDepthAndAttributes) {
    std::string deep;
    for (int i = 0; i < kMaxXmlDepth; ++i)
        deep += "<d>";
    Failure at_limit =
        read_failure(deep + "x" + std::string(static_cast<std::size_t>(kMaxXmlDepth), ' '));
    EXPECT_EQ(at_limit.code, xlsx_codes::kUnexpectedEndOfFile);  // deep enough is still read
    // One level more triggers the depth failure instead.
    Failure too_deep = read_failure(deep + "<d>x");
    EXPECT_EQ(too_deep.code, xlsx_codes::kNestedTooDeeply);
    EXPECT_EQ(too_deep.message.rfind("Elements nested too deeply at line 1 position ", 0), 0u);

    std::string many = "<a";
    for (int i = 0; i < kMaxXmlAttributes; ++i)
        many += " a" + std::to_string(i) + "=\"\"";
    const std::string widest = many + "/>";
    TXMLReader r(bytes_of(widest));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.AttributeCount(), kMaxXmlAttributes);
    Failure too_many = read_failure(many + " z=\"\"/>");
    EXPECT_EQ(too_many.code, xlsx_codes::kTooManyAttributes);
}

TEST(XMLAttribute, Conversions) {
    TXMLReader r(bytes_of(
        "<a f=\"1.5\" e=\"-2.5E3\" c=\"1,5\" i=\" 42 \" n=\"-7\" x=\"4x\" big=\"99999999999\" "
        "one=\"1\" t=\"true\" ts=\" true \" f0=\"0\" ff=\"false\" tc=\"True\" "
        "inf=\"inf\" p=\"+3\" pm=\"+-3\"/>"));
    ASSERT_TRUE(r.Read());
    RegionalSettings comma;
    comma.decimal_separator = ',';
    // Although the comma is set as decimal separator here, "1.5" still converts and "1,5" fails,
    // so as_float does not follow the regional settings.
    ScopedRegionalSettings scope(comma);
    EXPECT_DOUBLE_EQ(r.Attribute("f")->as_float(), 1.5);
    EXPECT_DOUBLE_EQ(r.Attribute("e")->as_float(), -2500.0);
    // Surrounding spaces and a leading "+" are accepted; "+-3" is not.
    EXPECT_EQ(r.Attribute("i")->as_integer(), 42);
    EXPECT_EQ(r.Attribute("n")->as_integer(), -7);
    EXPECT_EQ(r.Attribute("p")->as_integer(), 3);
    // XML Schema Booleans, as several writers spell them.
    for (const char* name : {"one", "t", "ts"})
        EXPECT_TRUE(r.Attribute(name)->as_boolean()) << name;
    // "True" and "-7" give false rather than a failure.
    for (const char* name : {"f0", "ff", "tc", "n"})
        EXPECT_FALSE(r.Attribute(name)->as_boolean()) << name;
    EXPECT_EQ(failure_of([&] { r.Attribute("c")->as_float(); }).code, xlsx_codes::kNotAFloat);
    EXPECT_EQ(failure_of([&] { r.Attribute("inf")->as_float(); }).code, xlsx_codes::kNotAFloat);
    EXPECT_EQ(failure_of([&] { r.Attribute("x")->as_integer(); }).code, xlsx_codes::kNotAnInteger);
    EXPECT_EQ(failure_of([&] { r.Attribute("pm")->as_integer(); }).code, xlsx_codes::kNotAnInteger);
    // A value too large for the integer result fails with a message quoting the text.
    EXPECT_EQ(failure_of([&] { r.Attribute("big")->as_integer(); }).message,
              "'99999999999' is not a valid integer value");
}

TEST(XMLReader, ReadsFiles) {
    test_support::TempDir dir;
    test_support::write_file(dir / "a.xml", std::string("<a>\xE4\xB8\xAD</a>"));
    std::unique_ptr<TXMLReader> r = TXMLReader::open_file(dir / "a.xml");
    // The first Read gives element a and the second its text, decoded from raw UTF-8.
    ASSERT_TRUE(r->Read());
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->Value(), u"\u4E2D");
    // A missing file fails while opening, with kCantOpenFile raised as an XlsxError.
    EXPECT_EQ(failure_of([&] { TXMLReader::open_file(dir / "missing.xml"); }).code,
              xlsx_codes::kCantOpenFile);
}
