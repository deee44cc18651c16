// Shared pieces of the compound-file and BIFF interop tests: where the real-workbook corpus
// lives, and the view python3-olefile and our own reader give of a compound file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/compound_file.h"
#include "support/test_support.h"

namespace oracles {

using Bytes = std::vector<std::uint8_t>;

using test_support::corpus_dir;

inline std::filesystem::path script(const std::string& name) {
    return test_support::source_dir() / "tests" / "interop" / name;
}

// The fields of a line between separators; a separator at the end leaves an empty last field.
inline std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == separator)
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

// One workbook of the corpus manifest.
struct CorpusFile {
    std::string file;
    std::string format;      // BIFF5, BIFF8, BARE_BIFF, XLSX
    std::string encryption;  // none, xor, rc4, rc4_cryptoapi, other
    std::string password;
    bool oracle = false;
};

// The .xls workbooks of the manifest.
inline std::vector<CorpusFile> corpus_xls() {
    std::vector<CorpusFile> out;
    std::ifstream manifest(corpus_dir() / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // column names
    while (std::getline(manifest, line)) {
        std::vector<std::string> f = split(line, '\t');
        if (f.size() < 9 || f[0].rfind("xls/", 0) != 0) continue;
        out.push_back({f[0], f[4], f[5], f[6], f[8] == "yes"});
    }
    return out;
}

// Path -> ("storage" or "stream", contents) of every element below the root.
using Tree = std::map<std::string, std::pair<std::string, Bytes>>;

// What python3-olefile sees; empty with a message in `error` when it refuses the file.
inline Tree olefile_tree(const std::filesystem::path& file, bool strict, std::string& error) {
    test_support::TempDir dump;
    auto run = test_support::run_command(
        "/usr/bin/python3 " + test_support::shell_quote(script("olefile_dump.py")) + " " +
        test_support::shell_quote(file.string()) + " " +
        test_support::shell_quote(dump.path().string()) + (strict ? " --strict" : ""));
    Tree tree;
    if (run.exit_code != 0) {
        error = run.output;
        return tree;
    }
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields = split(line, '|');
        if (fields.size() != 4 || (fields[1] != "stream" && fields[1] != "storage")) continue;
        Bytes contents;
        if (fields[1] == "stream") contents = test_support::read_file(fields[3]);
        tree[fields[0]] = {fields[1], contents};
    }
    return tree;
}

// What our reader sees; the first failure code in `result`.
inline Tree our_tree(CompoundStorage& root, int& result) {
    Tree tree;
    result = CompoundFile::kOk;
    std::function<void(CompoundStorage&, const std::string&)> walk =
        [&](CompoundStorage& storage, const std::string& prefix) {
            std::vector<CompoundElement> elements;
            storage.elements(elements);
            for (const auto& e : elements) {
                std::string path = prefix + CodePage::utf16_to_utf8(e.name);
                if (e.type == CompoundElementType::storage) {
                    tree[path] = {"storage", {}};
                    std::unique_ptr<CompoundStorage> sub;
                    int r = storage.open_storage(e.name, sub);
                    if (r != CompoundFile::kOk) result = r;
                    if (sub) walk(*sub, path + "/");
                } else {
                    std::unique_ptr<CompoundStream> s;
                    int r = storage.open_stream(e.name, s);
                    if (r != CompoundFile::kOk) {
                        result = r;
                        continue;
                    }
                    Bytes bytes(static_cast<std::size_t>(s->size()));
                    std::size_t n = 0;
                    s->read(bytes, n);
                    tree[path] = {"stream", bytes};
                }
            }
        };
    walk(root, "");
    return tree;
}

// The first element where two trees differ, or an empty text.
inline std::string tree_difference(const Tree& expected, const Tree& actual) {
    for (const auto& [path, value] : expected) {
        auto it = actual.find(path);
        if (it == actual.end()) return "missing " + path;
        if (it->second.first != value.first) return "type of " + path;
        if (it->second.second != value.second)
            return "contents of " + path + " (" + std::to_string(value.second.size()) + " vs " +
                   std::to_string(it->second.second.size()) + " bytes)";
    }
    for (const auto& [path, value] : actual)
        if (!expected.count(path)) return "extra " + path;
    return "";
}

}  // namespace oracles
