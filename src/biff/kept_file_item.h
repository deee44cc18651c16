// The VBA project storage and the controls stream of a BIFF workbook, as the workbook model keeps
// them between reading and writing (it holds them as opaque kept parts).
#pragma once

#include <memory>

#include "biff/file_items.h"
#include "workbook/workbook.h"

class TXLSKeptFileItem final : public TXLSKeptPart {
public:
    explicit TXLSKeptFileItem(std::unique_ptr<TXLSFileItem> item) : item_(std::move(item)) {}
    const TXLSFileItem& Item() const { return *item_; }

    // The item a kept part holds, or null when the part is absent or was made by another layer.
    static const TXLSFileItem* of(const std::unique_ptr<TXLSKeptPart>& part) {
        const auto* kept = dynamic_cast<const TXLSKeptFileItem*>(part.get());
        return kept ? &kept->Item() : nullptr;
    }

private:
    std::unique_ptr<TXLSFileItem> item_;
};
