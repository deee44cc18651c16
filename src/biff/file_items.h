// The small in-memory tree (TXLSFileItem, TXLSFileStorage, TXLSFileStream) that carries the VBA
// project storage and the "Ctls" stream from a workbook that was read to the workbooks later
// written, and the capture of both from an opened read source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "biff/xls_blob.h"

class CompoundStorage;
class TXLSReadStream;

class TXLSFileItem {
public:
    explicit TXLSFileItem(std::u16string name) : name_(std::move(name)) {}
    virtual ~TXLSFileItem() = default;
    TXLSFileItem(const TXLSFileItem&) = delete;
    TXLSFileItem& operator=(const TXLSFileItem&) = delete;

    // Reads the element of this name from the parent storage: 1, -1 when it cannot be opened,
    // or the first failing child's result.
    virtual int ReadFrom(CompoundStorage& parent) = 0;
    // Writes the element into the parent storage: 1, or -1 on failure.
    virtual int WriteTo(CompoundStorage& parent) const = 0;

    const std::u16string& Name() const { return name_; }

protected:
    // Nesting below the captured storage, bounded so that a hostile file cannot recurse deeply.
    static constexpr int kMaxDepth = 32;
    int depth_ = 0;
    friend class TXLSFileStorage;

private:
    std::u16string name_;
};

class TXLSFileStorage final : public TXLSFileItem {
public:
    using TXLSFileItem::TXLSFileItem;

    // Opens the sub-storage and reads its children in enumeration order, stopping at the first
    // child that fails (children read before stay).
    int ReadFrom(CompoundStorage& parent) override;
    // Creates the sub-storage (it must not exist) and writes the children in order.
    int WriteTo(CompoundStorage& parent) const override;
    // The first direct child whose name equals `name` after both are converted to the ANSI code
    // page and lower-cased; null when none.
    const TXLSFileItem* FindItem(std::u16string_view name) const;

    std::size_t Count() const { return children_.size(); }
    const TXLSFileItem& Item(std::size_t index) const { return *children_[index]; }

private:
    std::vector<std::unique_ptr<TXLSFileItem>> children_;
};

class TXLSFileStream final : public TXLSFileItem {
public:
    // A stream of known size.
    TXLSFileStream(std::u16string name, std::uint32_t size)
        : TXLSFileItem(std::move(name)), size_(size) {}
    // A stream whose size ReadFrom measures.
    explicit TXLSFileStream(std::u16string name)
        : TXLSFileItem(std::move(name)), size_unknown_(true) {}

    // Opens the stream and reads Size bytes into Data (its length is what was actually read).
    int ReadFrom(CompoundStorage& parent) override;
    // Creates the stream (replacing one of that name) and writes all of Data.
    int WriteTo(CompoundStorage& parent) const override;

    std::uint32_t Size() const { return size_; }
    bool SizeUnknown() const { return size_unknown_; }
    const TXLSBlob& Data() const { return data_; }

private:
    std::uint32_t size_ = 0;
    bool size_unknown_ = false;
    TXLSBlob data_;
};

// The VBA project storage and the ActiveX controls stream kept from a workbook that was read.
struct WorkbookCaptures {
    std::unique_ptr<TXLSFileStorage> VBAStorage;
    std::unique_ptr<TXLSFileStream> ControlsStream;
};

// Captures "_VBA_PROJECT_CUR" (BIFF8, version 0x0600) or "_VBA_PROJECT" (BIFF5/7) and "Ctls"
// from the root of a compound source; each is kept only when it was read whole. Nothing in plain
// mode or when the root has been released.
WorkbookCaptures capture_vba_and_controls(TXLSReadStream& stream, std::uint16_t biff_version);
