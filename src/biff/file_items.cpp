/*
 * Copies compound-file storages and streams into an in-memory tree and writes them back out.
 * ReadFrom on a storage opens it under its parent, creates an item for each element and recurses,
 * each child one level deeper. WriteTo recreates the same tree under a new parent.
 * capture_vba_and_controls uses this to copy the VBA project storage and the Ctls stream out of an
 * opened workbook's root, keeping each only when its read returned success.
 */
#include "biff/file_items.h"

#include <algorithm>

#include "biff/biff_format.h"
#include "biff/read_stream.h"
#include "biff/result_codes.h"
#include "platform/code_page.h"
#include "platform/compound_file.h"
#include "platform/regional_settings.h"

namespace {

// Only ASCII A to Z are folded after conversion, so other letters compare by their code-page
// bytes.
std::string ansi_lower(std::u16string_view name) {
    std::string bytes = CodePage::from_utf16(name, regional_settings().ansi_code_page);
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return bytes;
}

}  // namespace

int TXLSFileStorage::ReadFrom(CompoundStorage& parent) {
    // The depth is checked before anything is opened, so a storage nested more than 32 levels
    // below the captured one fails with -1.
    if (depth_ > kMaxDepth) return biff_codes::kFail;
    std::unique_ptr<CompoundStorage> storage;
    if (!CompoundFile::succeeded(parent.open_storage(Name(), storage))) return biff_codes::kFail;
    std::vector<CompoundElement> elements;
    if (!CompoundFile::succeeded(storage->elements(elements))) return biff_codes::kFail;
    for (const CompoundElement& e : elements) {
        std::unique_ptr<TXLSFileItem> child;
        // Any element that is not a storage is read as a stream, using its enumerated size.
        if (e.type == CompoundElementType::storage)
            child = std::make_unique<TXLSFileStorage>(e.name);
        else
            child = std::make_unique<TXLSFileStream>(e.name, static_cast<std::uint32_t>(e.size));
        // The depth is set before the child's ReadFrom, which checks it.
        child->depth_ = depth_ + 1;
        // The child joins the tree before it is read, so a child that fails stays in the tree as
        // well.
        children_.push_back(std::move(child));
        int result = children_.back()->ReadFrom(*storage);
        if (result != biff_codes::kOk) return result;
    }
    return biff_codes::kOk;
}

int TXLSFileStorage::WriteTo(CompoundStorage& parent) const {
    std::unique_ptr<CompoundStorage> storage;
    if (!CompoundFile::succeeded(parent.create_storage(Name(), storage))) return biff_codes::kFail;
    for (const auto& child : children_) {
        int result = child->WriteTo(*storage);
        if (result != biff_codes::kOk) return result;
    }
    return biff_codes::kOk;
}

const TXLSFileItem* TXLSFileStorage::FindItem(std::u16string_view name) const {
    std::string wanted = ansi_lower(name);
    for (const auto& child : children_)
        if (ansi_lower(child->Name()) == wanted) return child.get();
    return nullptr;
}

int TXLSFileStream::ReadFrom(CompoundStorage& parent) {
    std::unique_ptr<CompoundStream> stream;
    if (!CompoundFile::succeeded(parent.open_stream(Name(), stream))) return biff_codes::kFail;
    std::uint64_t position = 0;
    // An unknown size is measured by seeking to the end, then the stream is moved back to the
    // start before reading.
    if (size_unknown_) {
        stream->seek(0, CompoundSeek::end, position);
        size_ = static_cast<std::uint32_t>(position);
        stream->seek(0, CompoundSeek::set, position);
    }
    data_ = TXLSBlob(size_);
    std::size_t read = 0;
    stream->read(data_.storage(), read);
    // The length records the bytes actually read, which can be fewer than size_.
    data_.set_length(read);
    return biff_codes::kOk;
}

int TXLSFileStream::WriteTo(CompoundStorage& parent) const {
    std::unique_ptr<CompoundStream> stream;
    if (!CompoundFile::succeeded(parent.create_stream(Name(), stream))) return biff_codes::kFail;
    return data_.write_to(*stream);
}

WorkbookCaptures capture_vba_and_controls(TXLSReadStream& stream, std::uint16_t biff_version) {
    WorkbookCaptures captures;
    CompoundStorage* root = stream.root_storage();
    // Plain mode or a missing root storage gives empty captures.
    if (stream.plain_mode() || !root) return captures;
    try {
        // Each capture has its own try block, so an exception drops only that capture.
        auto vba = std::make_unique<TXLSFileStorage>(
            biff_version == bof_version::kBiff8 ? u"_VBA_PROJECT_CUR" : u"_VBA_PROJECT");
        // A storage whose read failed part way is not moved in and is destroyed with vba.
        if (vba->ReadFrom(*root) == biff_codes::kOk) captures.VBAStorage = std::move(vba);
    } catch (const std::exception&) {
        captures.VBAStorage.reset();
    }
    try {
        auto controls = std::make_unique<TXLSFileStream>(u"Ctls");
        if (controls->ReadFrom(*root) == biff_codes::kOk)
            captures.ControlsStream = std::move(controls);
    } catch (const std::exception&) {
        captures.ControlsStream.reset();
    }
    return captures;
}
