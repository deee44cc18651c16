// What the BIFF reader and writer share of the format: record identifiers (BIFF5/BIFF7 and BIFF8
// values), the versions and substream types of BOF records, and the option bits of WINDOW2.
#pragma once

#include <cstdint>

// The version word of a BOF record.
namespace bof_version {

// Only two version words are named: BIFF5 and BIFF7 both write 0x0500, so the version word alone
// cannot tell those two apart, while 0x0600 marks BIFF8.
inline constexpr std::uint16_t kBiff5 = 0x0500;  // BIFF5 and BIFF7
inline constexpr std::uint16_t kBiff8 = 0x0600;

}  // namespace bof_version

// The substream type word of a BOF record.
namespace bof_type {

// These are BOF type words, not record ids; kWorksheet has the same value 0x0010 as
// biff_record::kDelta, so the two namespaces must not be mixed in one comparison.
inline constexpr std::uint16_t kGlobals = 0x0005;
inline constexpr std::uint16_t kWorksheet = 0x0010;
inline constexpr std::uint16_t kChart = 0x0020;

}  // namespace bof_type

// The option bits of a WINDOW2 record's first word.
namespace window2_option {

// Each option is one bit of the word, so options combine with |; for example kShowGridlines |
// kShowHeaders | kDisplayed gives 0x0002 + 0x0004 + 0x0400 = 0x0406, and a test takes (word & bit)
// != 0.
inline constexpr std::uint16_t kShowGridlines = 0x0002;
inline constexpr std::uint16_t kShowHeaders = 0x0004;
inline constexpr std::uint16_t kFrozenPanes = 0x0008;
inline constexpr std::uint16_t kShowZeros = 0x0010;
inline constexpr std::uint16_t kDefaultGridColor = 0x0020;
inline constexpr std::uint16_t kRightToLeft = 0x0040;
// The next named bit after 0x0080 is kSelected at 0x0200, so 0x0100 has no name here.
inline constexpr std::uint16_t kShowOutlineSymbols = 0x0080;
inline constexpr std::uint16_t kSelected = 0x0200;
inline constexpr std::uint16_t kDisplayed = 0x0400;
inline constexpr std::uint16_t kPageBreakPreview = 0x0800;  // BIFF8 only

}  // namespace window2_option

namespace biff_record {

// Record type words are grouped by use rather than sorted: kScl 0x00A0 comes after kSetup 0x00A1
// and kRrdHead 0x0138 after kRrdInfo 0x0196, so find a value by searching, not by its position.
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
// kFormula 0x0006 and kFormulaBiff4 0x0406 differ only in the high byte, so matching formula
// records by id takes both values.
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kFormulaBiff4 = 0x0406;  // some BIFF5 writers keep this id
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kRow = 0x0208;
// BOF and EOF bracket each substream: the globals and every sheet open with a BOF and close with
// an EOF.
inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kIndex = 0x020B;
inline constexpr std::uint16_t kArray = 0x0221;
inline constexpr std::uint16_t kDefaultRowHeight = 0x0225;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kTableOp = 0x0236;
inline constexpr std::uint16_t kWindow2 = 0x023E;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kStyle = 0x0293;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kShrFmla = 0x04BC;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kCalcCount = 0x000C;
inline constexpr std::uint16_t kCalcMode = 0x000D;
inline constexpr std::uint16_t kPrecision = 0x000E;
inline constexpr std::uint16_t kRefMode = 0x000F;
inline constexpr std::uint16_t kDelta = 0x0010;
inline constexpr std::uint16_t kIteration = 0x0011;
inline constexpr std::uint16_t kProtect = 0x0012;
inline constexpr std::uint16_t kPassword = 0x0013;
inline constexpr std::uint16_t kHeader = 0x0014;
inline constexpr std::uint16_t kFooter = 0x0015;
inline constexpr std::uint16_t kExternSheet = 0x0017;
inline constexpr std::uint16_t kName = 0x0018;
inline constexpr std::uint16_t kWindowProtect = 0x0019;
inline constexpr std::uint16_t kVerticalPageBreaks = 0x001A;
inline constexpr std::uint16_t kHorizontalPageBreaks = 0x001B;
inline constexpr std::uint16_t kNote = 0x001C;
inline constexpr std::uint16_t kSelection = 0x001D;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kExternName = 0x0023;
inline constexpr std::uint16_t kLeftMargin = 0x0026;
inline constexpr std::uint16_t kRightMargin = 0x0027;
inline constexpr std::uint16_t kTopMargin = 0x0028;
inline constexpr std::uint16_t kBottomMargin = 0x0029;
inline constexpr std::uint16_t kPrintHeaders = 0x002A;
inline constexpr std::uint16_t kPrintGridlines = 0x002B;
// FILEPASS marks a workbook stored with encryption, which is why opening one needs a password.
inline constexpr std::uint16_t kFilePass = 0x002F;
// A CONTINUE record carries the rest of the record before it when that record's data is too long
// for one record, so its data belongs to that predecessor.
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kWindow1 = 0x003D;
inline constexpr std::uint16_t kBackup = 0x0040;
inline constexpr std::uint16_t kPane = 0x0041;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kDefColWidth = 0x0055;
inline constexpr std::uint16_t kWriteAccess = 0x005C;
inline constexpr std::uint16_t kObj = 0x005D;
inline constexpr std::uint16_t kSaveRecalc = 0x005F;
inline constexpr std::uint16_t kObjectProtect = 0x0063;
inline constexpr std::uint16_t kColInfo = 0x007D;
inline constexpr std::uint16_t kGuts = 0x0080;
inline constexpr std::uint16_t kWsBool = 0x0081;
inline constexpr std::uint16_t kGridSet = 0x0082;
inline constexpr std::uint16_t kHCenter = 0x0083;
inline constexpr std::uint16_t kVCenter = 0x0084;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kWriteProt = 0x0086;
inline constexpr std::uint16_t kCountry = 0x008C;
inline constexpr std::uint16_t kHideObj = 0x008D;
inline constexpr std::uint16_t kPalette = 0x0092;
inline constexpr std::uint16_t kFnGroupCount = 0x009C;
inline constexpr std::uint16_t kAutoFilterInfo = 0x009D;
inline constexpr std::uint16_t kSetup = 0x00A1;
inline constexpr std::uint16_t kScl = 0x00A0;
// MULRK and MULBLANK hold several adjacent cells of one row in a single record, the packed forms
// of kRk and kBlank.
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kDbCell = 0x00D7;
inline constexpr std::uint16_t kBookBool = 0x00DA;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kInterfaceHdr = 0x00E1;
inline constexpr std::uint16_t kInterfaceEnd = 0x00E2;
inline constexpr std::uint16_t kUsrExcl = 0x0194;
inline constexpr std::uint16_t kFileLock = 0x0195;
inline constexpr std::uint16_t kRrdInfo = 0x0196;
inline constexpr std::uint16_t kRrdHead = 0x0138;
inline constexpr std::uint16_t kMergedCells = 0x00E5;
inline constexpr std::uint16_t kMsoDrawingGroup = 0x00EB;
inline constexpr std::uint16_t kMsoDrawing = 0x00EC;
inline constexpr std::uint16_t kMsoDrawingSelection = 0x00ED;
// LABELSST cells hold an index into the shared string table of the SST record rather than the text
// itself, and EXTSST stores offsets into that table.
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kExtSst = 0x00FF;
inline constexpr std::uint16_t kTabId = 0x013D;
inline constexpr std::uint16_t kUsesElfs = 0x0160;
inline constexpr std::uint16_t kDsf = 0x0161;
inline constexpr std::uint16_t kSupBook = 0x01AE;
inline constexpr std::uint16_t kCondFmt = 0x01B0;
inline constexpr std::uint16_t kCf = 0x01B1;
inline constexpr std::uint16_t kDVal = 0x01B2;
inline constexpr std::uint16_t kHlink = 0x01B8;
inline constexpr std::uint16_t kDv = 0x01BE;
inline constexpr std::uint16_t kExcel9File = 0x01C0;
inline constexpr std::uint16_t kRecalcId = 0x01C1;
inline constexpr std::uint16_t kCodeName = 0x01BA;
inline constexpr std::uint16_t kTxo = 0x01B6;
inline constexpr std::uint16_t kRefreshAll = 0x01B7;
inline constexpr std::uint16_t kProt4Rev = 0x01AF;
inline constexpr std::uint16_t kProt4RevPass = 0x01BC;
inline constexpr std::uint16_t kStandardWidth = 0x0099;
// kSheetProtection, kSheetExt, kBookExt, kTheme, kXfExt and kStyleExt share the 0x08xx range with
// kBof; kMmsc 0x00C1 sits among them only by listing order.
inline constexpr std::uint16_t kSheetProtection = 0x0867;
inline constexpr std::uint16_t kMmsc = 0x00C1;
inline constexpr std::uint16_t kSheetExt = 0x0862;
inline constexpr std::uint16_t kBookExt = 0x0863;
inline constexpr std::uint16_t kTheme = 0x0896;
inline constexpr std::uint16_t kXfExt = 0x087D;
inline constexpr std::uint16_t kStyleExt = 0x0892;
// kExternCount 0x0016 stands apart from kExternSheet 0x0017 and kExternName 0x0023 in the list
// even though their values are close.
inline constexpr std::uint16_t kExternCount = 0x0016;
inline constexpr std::uint16_t kObjProj = 0x00D3;
// kObjProj and kScenProtect end the list; an id that matches none of these constants has no name
// in this header.
inline constexpr std::uint16_t kScenProtect = 0x00DD;

}  // namespace biff_record
