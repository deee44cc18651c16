// Compound files: opening and creating roots, the storage and stream handles, element names.
#include "platform/compound_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "platform/compound_file_internal.h"

namespace cfb {

// Upper-cases one UTF-16 unit for name matching: ASCII a–z, Latin-1 0xE0–0xFE except 0xF7, 0xFF to
// 0x178, the Latin Extended-A pairs whose lower case is odd in 0x100–0x137 and 0x14A–0x177 but
// even in 0x139–0x148, Greek 0x3B1–0x3C9 except final sigma 0x3C2, and Cyrillic 0x430–0x45F. Any
// other unit is returned unchanged. For example, 0x101 gives 0x100 and 0x13A gives 0x139.
char16_t fold_upper(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x137 && (c & 1)) return static_cast<char16_t>(c - 1);
    if (c >= 0x139 && c <= 0x148 && !(c & 1)) return static_cast<char16_t>(c - 1);
    if (c >= 0x14A && c <= 0x177 && (c & 1)) return static_cast<char16_t>(c - 1);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// Compares lengths first, so names of different lengths never match even when their folded forms
// would.
bool names_equal(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_upper(a[i]) != fold_upper(b[i])) return false;
    return true;
}

// Orders a shorter name before a longer one and breaks ties by folded unit values. So "Zz" sorts
// before "aaa" because 2 < 3, and "ab" sorts before "AC" because B (0x42) is less than C.
int compare_names(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = fold_upper(a[i]);
        char16_t y = fold_upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// create_stream and create_storage answer kInvalidName for any name that fails this check.
bool valid_name(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    return std::none_of(name.begin(), name.end(), [](char16_t c) {
        return c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'!';
    });
}

}  // namespace cfb

namespace {

// The first live child of a storage with the given name (and kind, when asked), or none. A
// damaged file may hold a stream and a storage of one name; each is found by its kind.
std::size_t find_child(const CompoundDocument& doc, std::size_t storage, std::u16string_view name,
                       const CompoundElementType* type = nullptr) {
    // Children are kept in directory order and the first live match wins; nodes marked dead are
    // passed over.
    for (std::size_t child : doc.nodes[storage].children) {
        const CompoundNode& n = doc.nodes[child];
        if (n.alive && (!type || n.type == *type) && cfb::names_equal(n.name, name)) return child;
    }
    // The same value as kNone below, which callers compare against.
    return std::numeric_limits<std::size_t>::max();
}

// Marks the node and every descendant dead and drops their data, but leaves them in the nodes
// vector so that indices held by open handles stay valid. Those handles then see alive false and
// answer kElementNotFound. Only the top node is unlinked from its parent, so callers pass a child,
// never the root.
void remove_subtree(CompoundDocument& doc, std::size_t node) {
    std::vector<std::size_t> pending{node};
    while (!pending.empty()) {
        std::size_t n = pending.back();
        pending.pop_back();
        doc.nodes[n].alive = false;
        doc.nodes[n].data = {};
        pending.insert(pending.end(), doc.nodes[n].children.begin(), doc.nodes[n].children.end());
    }
    auto& siblings = doc.nodes[doc.nodes[node].parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
}

// Adds a new child in directory order, so that enumeration sees what a reader of the file will.
std::size_t add_child(CompoundDocument& doc, std::size_t storage, std::u16string_view name,
                      CompoundElementType type) {
    // Marked loaded so that elements() takes its size from the node's own data rather than from
    // its size field.
    CompoundNode node;
    node.name = std::u16string(name);
    node.type = type;
    node.parent = storage;
    node.loaded = true;
    doc.nodes.push_back(std::move(node));
    std::size_t index = doc.nodes.size() - 1;
    auto& children = doc.nodes[storage].children;
    // The new child goes before the first child that sorts after it. For example, adding "B" to A,
    // CC gives A, B, CC, because compare_names("CC", "B") is positive.
    auto at = std::find_if(children.begin(), children.end(), [&](std::size_t c) {
        return cfb::compare_names(doc.nodes[c].name, name) > 0;
    });
    children.insert(at, index);
    doc.dirty = true;
    return index;
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

}  // namespace

// commit's result is dropped here, so a caller that needs to learn of a write failure must call
// commit on the root itself first.
CompoundDocument::~CompoundDocument() {
    if (file.is_open() && dirty) commit();
}

// A document that is not writable returns kOk and writes nothing. Otherwise the whole document is
// serialised. A file is overwritten from offset 0 and then truncated, so a shorter image leaves no
// old tail. A document without a file keeps the bytes in image. On failure dirty stays set, so the
// destructor tries again.
int CompoundDocument::commit() {
    if (!writable) return CompoundFile::kOk;
    std::vector<std::uint8_t> bytes = serialise_compound(*this);
    if (file.is_open()) {
        if (!file.write_at(0, bytes) || !file.truncate(bytes.size()))
            return CompoundFile::kWriteFault;
    } else {
        image = std::move(bytes);
    }
    dirty = false;
    return CompoundFile::kOk;
}

// ---- CompoundStream ----

CompoundStream::CompoundStream(CompoundHandleKey, std::shared_ptr<CompoundDocument> document,
                               std::size_t node, bool writable)
    : document_(std::move(document)), node_(node), writable_(writable) {}

CompoundStream::~CompoundStream() = default;

std::uint64_t CompoundStream::size() const {
    const CompoundNode& n = document_->nodes[node_];
    return n.alive ? n.loaded_size() : 0;
}

// Streams marked in_source are read straight from the source bytes; any other stream is read from
// its data. Reading at or past the end returns kOk with bytes_read 0, which is how the end of a
// stream shows.
int CompoundStream::read(std::span<std::uint8_t> buffer, std::size_t& bytes_read) {
    bytes_read = 0;
    const CompoundNode& n = document_->nodes[node_];
    if (!n.alive) return CompoundFile::kElementNotFound;
    if (n.in_source) {
        bytes_read = read_source_stream(*document_, n, position_, buffer);
        position_ += bytes_read;
        return CompoundFile::kOk;
    }
    if (position_ >= n.data.size()) return CompoundFile::kOk;
    std::size_t available = static_cast<std::size_t>(n.data.size() - position_);
    std::size_t count = std::min(available, buffer.size());
    std::memcpy(buffer.data(), n.data.data() + position_, count);
    position_ += count;
    bytes_read = count;
    return CompoundFile::kOk;
}

int CompoundStream::write(std::span<const std::uint8_t> bytes, std::size_t& bytes_written) {
    bytes_written = 0;
    CompoundNode& n = document_->nodes[node_];
    if (!n.alive) return CompoundFile::kElementNotFound;
    // Both the handle and the document must be writable. Handles from open_stream are never
    // writable, even in a writable document.
    if (!writable_ || !document_->writable) return CompoundFile::kAccessDenied;
    if (bytes.empty()) return CompoundFile::kOk;
    // The first test keeps kMaxStreamSize - position_ from wrapping below zero.
    if (position_ > cfb::kMaxStreamSize || bytes.size() > cfb::kMaxStreamSize - position_)
        return CompoundFile::kTooLarge;
    std::size_t end = static_cast<std::size_t>(position_) + bytes.size();
    // A position past the old end leaves a gap, and resize fills that gap with zero bytes.
    if (end > n.data.size()) n.data.resize(end);
    std::memcpy(n.data.data() + position_, bytes.data(), bytes.size());
    position_ = end;
    bytes_written = bytes.size();
    document_->dirty = true;
    return CompoundFile::kOk;
}

// Positions past the end are allowed: a read there returns nothing and a write zero-fills the gap.
// For example, at position 10 an offset of -11 with origin current gives -1, so the call returns
// kInvalidArgument and leaves both position_ and new_position untouched.
int CompoundStream::seek(std::int64_t offset, CompoundSeek origin, std::uint64_t& new_position) {
    std::int64_t base = 0;
    if (origin == CompoundSeek::current) base = static_cast<std::int64_t>(position_);
    if (origin == CompoundSeek::end) base = static_cast<std::int64_t>(size());
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && offset > std::numeric_limits<std::int64_t>::max() - base))
        return CompoundFile::kInvalidArgument;
    position_ = static_cast<std::uint64_t>(base + offset);
    new_position = position_;
    return CompoundFile::kOk;
}

// ---- CompoundStorage ----

CompoundStorage::CompoundStorage(CompoundHandleKey, std::shared_ptr<CompoundDocument> document,
                                 std::size_t node)
    : document_(std::move(document)), node_(node) {}

CompoundStorage::~CompoundStorage() = default;

const std::u16string& CompoundStorage::name() const {
    return document_->nodes[node_].name;
}

// Only a stream of that name counts, so a storage with the same name does not hide it. load_stream
// runs before the handle is made, and its failure is returned with stream left null.
int CompoundStorage::open_stream(std::u16string_view name,
                                 std::unique_ptr<CompoundStream>& stream) {
    stream.reset();
    CompoundDocument& doc = *document_;
    if (!doc.nodes[node_].alive) return CompoundFile::kElementNotFound;
    const CompoundElementType stream_type = CompoundElementType::stream;
    std::size_t child = find_child(doc, node_, name, &stream_type);
    if (child == kNone) return CompoundFile::kElementNotFound;
    int result = load_stream(doc, child);
    if (!CompoundFile::succeeded(result)) return result;
    stream = std::make_unique<CompoundStream>(CompoundHandleKey{}, document_, child, false);
    return CompoundFile::kOk;
}

namespace {

// Whether a child of that name may be created in the storage.
int creatable(const CompoundDocument& doc, std::size_t storage, std::u16string_view name) {
    // Permission is checked before liveness and the name's validity, so a read-only document
    // reports kAccessDenied even for a bad name.
    if (!doc.writable) return CompoundFile::kAccessDenied;
    if (!doc.nodes[storage].alive) return CompoundFile::kElementNotFound;
    if (!cfb::valid_name(name)) return CompoundFile::kInvalidName;
    return CompoundFile::kOk;
}

}  // namespace

// Any element of that name is replaced whatever its kind, including a storage with all its
// contents; handles to the replaced element turn dead. The new stream starts empty and its handle
// is writable.
int CompoundStorage::create_stream(std::u16string_view name,
                                   std::unique_ptr<CompoundStream>& stream) {
    stream.reset();
    CompoundDocument& doc = *document_;
    if (int result = creatable(doc, node_, name); result != CompoundFile::kOk) return result;
    std::size_t existing = find_child(doc, node_, name);
    if (existing != kNone) remove_subtree(doc, existing);
    std::size_t child = add_child(doc, node_, name, CompoundElementType::stream);
    stream = std::make_unique<CompoundStream>(CompoundHandleKey{}, document_, child, true);
    return CompoundFile::kOk;
}

int CompoundStorage::open_storage(std::u16string_view name,
                                  std::unique_ptr<CompoundStorage>& storage) {
    storage.reset();
    CompoundDocument& doc = *document_;
    if (!doc.nodes[node_].alive) return CompoundFile::kElementNotFound;
    const CompoundElementType storage_type = CompoundElementType::storage;
    std::size_t child = find_child(doc, node_, name, &storage_type);
    if (child == kNone) return CompoundFile::kElementNotFound;
    storage = std::make_unique<CompoundStorage>(CompoundHandleKey{}, document_, child);
    return CompoundFile::kOk;
}

int CompoundStorage::create_storage(std::u16string_view name,
                                    std::unique_ptr<CompoundStorage>& storage) {
    storage.reset();
    CompoundDocument& doc = *document_;
    if (int result = creatable(doc, node_, name); result != CompoundFile::kOk) return result;
    // Unlike create_stream, this refuses an existing element of either kind.
    if (find_child(doc, node_, name) != kNone) return CompoundFile::kAlreadyExists;
    std::size_t child = add_child(doc, node_, name, CompoundElementType::storage);
    storage = std::make_unique<CompoundStorage>(CompoundHandleKey{}, document_, child);
    return CompoundFile::kOk;
}

int CompoundStorage::elements(std::vector<CompoundElement>& out) const {
    out.clear();
    const CompoundDocument& doc = *document_;
    if (!doc.nodes[node_].alive) return CompoundFile::kElementNotFound;
    for (std::size_t child : doc.nodes[node_].children) {
        const CompoundNode& n = doc.nodes[child];
        std::uint64_t size = 0;
        // Storages report size 0.
        if (n.type == CompoundElementType::stream) size = n.loaded ? n.loaded_size() : n.size;
        out.push_back({n.name, n.type, size});
    }
    return CompoundFile::kOk;
}

// A storage other than the root returns kOk without writing; only the root writes, and it always
// writes the whole document.
int CompoundStorage::commit() {
    if (!document_->nodes[node_].is_root) return CompoundFile::kOk;
    return document_->commit();
}

// Filled only by commit on a document without a file; the view stays valid until the next such
// commit replaces image.
std::span<const std::uint8_t> CompoundStorage::memory_image() const {
    return document_->image;
}

// ---- CompoundFile ----

namespace {

// The root is node 0, the index that every CompoundFile entry point passes when it makes the root
// handle.
std::shared_ptr<CompoundDocument> new_document(bool writable) {
    auto doc = std::make_shared<CompoundDocument>();
    doc->writable = writable;
    CompoundNode root;
    root.name = u"Root Entry";
    root.is_root = true;
    root.type = CompoundElementType::storage;
    root.loaded = true;
    doc->nodes.push_back(std::move(root));
    return doc;
}

// The document owns the bytes so that source stays valid for streams read from it later. On
// failure doc is reset but the result is still returned, so callers get a root exactly when
// succeeded(result) holds.
int parse_document(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size,
                   std::shared_ptr<CompoundDocument>& doc) {
    doc = std::make_shared<CompoundDocument>();
    doc->source_bytes = std::move(bytes);
    doc->source = std::span(doc->source_bytes.get(), size);
    int result = parse_compound(*doc);
    if (!CompoundFile::succeeded(result)) doc.reset();
    return result;
}

}  // namespace

int CompoundFile::open_bytes(std::span<const std::uint8_t> bytes,
                             std::unique_ptr<CompoundStorage>& root) {
    root.reset();
    // The copy means the caller's bytes need not outlive the document. Empty input skips memcpy,
    // since a zero-length buffer may have no usable pointer.
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    std::shared_ptr<CompoundDocument> doc;
    int result = parse_document(std::move(copy), bytes.size(), doc);
    if (doc) root = std::make_unique<CompoundStorage>(CompoundHandleKey{}, std::move(doc), 0);
    return result;
}

int CompoundFile::open_file(const std::filesystem::path& path,
                            std::unique_ptr<CompoundStorage>& root) {
    root.reset();
    DiskHandle file;
    // Every failure to open, size or read the file is reported as kFileNotFound.
    if (!file.open(path.string(), DiskHandle::Access::read, DiskHandle::Sharing::shared))
        return kFileNotFound;
    std::optional<std::uint64_t> size = file.size();
    if (!size) return kFileNotFound;
    const auto length = static_cast<std::size_t>(*size);
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    std::optional<std::size_t> read = file.read_at(0, std::span(bytes.get(), length));
    if (!read) return kFileNotFound;
    file.close();
    std::shared_ptr<CompoundDocument> doc;
    // A read shorter than the size the file reported parses only the bytes actually read.
    int result = parse_document(std::move(bytes), std::min(*read, length), doc);
    if (doc) root = std::make_unique<CompoundStorage>(CompoundHandleKey{}, std::move(doc), 0);
    return result;
}

// A memory document has no file, so its destructor writes nothing. Its bytes appear in
// memory_image only after commit.
int CompoundFile::create_memory(std::unique_ptr<CompoundStorage>& root) {
    auto doc = new_document(true);
    doc->dirty = true;
    root = std::make_unique<CompoundStorage>(CompoundHandleKey{}, std::move(doc), 0);
    return kOk;
}

int CompoundFile::create_file(const std::filesystem::path& path,
                              std::unique_ptr<CompoundStorage>& root) {
    root.reset();
    auto doc = new_document(true);
    // Exclusive: a file another handle holds open stays untouched and the call fails.
    if (!doc->file.create(path.string(), DiskHandle::Sharing::exclusive)) {
        // EACCES, EROFS and EISDIR map to kAccessDenied; every other error maps to kFileNotFound.
        int error = doc->file.last_error();
        return error == EACCES || error == EROFS || error == EISDIR ? kAccessDenied : kFileNotFound;
    }
    // The file stays open in the document, and with dirty set even an empty document is written
    // when the last handle lets it go.
    doc->dirty = true;
    root = std::make_unique<CompoundStorage>(CompoundHandleKey{}, std::move(doc), 0);
    return kOk;
}
