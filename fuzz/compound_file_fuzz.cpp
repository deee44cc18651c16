// Fuzz target for the compound file reader: opens the input as a compound file, walks every
// storage and reads every stream; when the tree is small it is copied into a new compound file,
// written, read back and compared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/compound_file.h"

namespace {

// One node of a walked tree: its names from the root down, whether it is a storage, and for a
// stream the bytes read from it (empty for a storage).
struct Element {
    std::vector<std::u16string> path;
    bool storage;
    std::vector<std::uint8_t> bytes;
};

// Every element below the root, depth first, without recursion.
bool walk(CompoundStorage& root, std::vector<Element>& out) {
    // Storages opened but not yet listed, each with its path; a storage's own entry goes into out
    // before any of its children, so parents always precede their descendants.
    std::vector<std::pair<std::vector<std::u16string>, std::unique_ptr<CompoundStorage>>> pending;
    std::vector<CompoundElement> elements;
    // Only a failure to list the root counts as failure; a failed listing of an inner storage just
    // leaves it without children.
    if (!CompoundFile::succeeded(root.elements(elements))) return false;
    auto visit = [&](CompoundStorage& storage, const std::vector<std::u16string>& prefix) {
        std::vector<CompoundElement> children;
        storage.elements(children);
        for (const auto& e : children) {
            std::vector<std::u16string> path = prefix;
            path.push_back(e.name);
            if (e.type == CompoundElementType::storage) {
                std::unique_ptr<CompoundStorage> sub;
                // A storage that was listed but cannot be opened aborts, while a stream that
                // cannot be opened is skipped below.
                if (!CompoundFile::succeeded(storage.open_storage(e.name, sub))) std::abort();
                out.push_back({path, true, {}});
                pending.emplace_back(path, std::move(sub));
            } else {
                std::unique_ptr<CompoundStream> s;
                if (!CompoundFile::succeeded(storage.open_stream(e.name, s))) continue;
                // The buffer is sized from the stream's declared size, and a short read aborts, so
                // every opened stream must deliver exactly that many bytes.
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s->size()));
                std::size_t n = 0;
                s->read(bytes, n);
                if (n != bytes.size()) std::abort();
                out.push_back({path, false, std::move(bytes)});
            }
        }
    };
    visit(root, {});
    while (!pending.empty()) {
        auto [path, storage] = std::move(pending.back());
        pending.pop_back();
        visit(*storage, path);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<CompoundStorage> root;
    if (!CompoundFile::succeeded(CompoundFile::open_bytes(std::span(data, size), root))) return 0;
    std::vector<Element> elements;
    // Trees of more than 200 elements are only read, not copied and compared.
    if (!walk(*root, elements) || elements.size() > 200) return 0;

    // Names can repeat in a damaged file; the copy keeps the first of each.
    std::unique_ptr<CompoundStorage> copy;
    CompoundFile::create_memory(copy);
    std::map<std::vector<std::u16string>, std::pair<bool, std::vector<std::uint8_t>>> written,
        reread;
    for (const auto& e : elements) {
        CompoundStorage* parent = copy.get();
        // Owns each opened ancestor so that parent stays valid until this element is created; an
        // ancestor missing from the copy makes the element unreachable and it is dropped.
        std::vector<std::unique_ptr<CompoundStorage>> chain;
        bool reachable = true;
        for (std::size_t i = 0; i + 1 < e.path.size() && reachable; ++i) {
            std::unique_ptr<CompoundStorage> next;
            reachable = CompoundFile::succeeded(parent->open_storage(e.path[i], next));
            if (reachable) {
                chain.push_back(std::move(next));
                parent = chain.back().get();
            }
        }
        std::unique_ptr<CompoundStorage> sub;
        std::unique_ptr<CompoundStream> s;
        // An element whose name already exists in its parent, as storage or stream, is skipped
        // here.
        if (!reachable || CompoundFile::succeeded(parent->open_storage(e.path.back(), sub)) ||
            CompoundFile::succeeded(parent->open_stream(e.path.back(), s)))
            continue;
        if (e.storage) {
            if (!CompoundFile::succeeded(parent->create_storage(e.path.back(), sub))) continue;
        } else {
            if (!CompoundFile::succeeded(parent->create_stream(e.path.back(), s))) continue;
            std::size_t n = 0;
            if (!CompoundFile::succeeded(s->write(e.bytes, n))) std::abort();
        }
        // Only what was actually created is recorded, keyed by path, so skipped duplicates and
        // unreachable elements are not expected back.
        written[e.path] = {e.storage, e.bytes};
    }
    // The copy is committed, reopened from its memory image and walked again; the reread map must
    // match written exactly, same paths, kinds and bytes, nothing extra.
    if (!CompoundFile::succeeded(copy->commit())) std::abort();
    std::unique_ptr<CompoundStorage> back;
    if (!CompoundFile::succeeded(CompoundFile::open_bytes(copy->memory_image(), back)))
        std::abort();
    std::vector<Element> elements_back;
    if (!walk(*back, elements_back)) std::abort();
    for (auto& e : elements_back)
        reread[e.path] = {e.storage, std::move(e.bytes)};
    if (reread != written) std::abort();
    return 0;
}
