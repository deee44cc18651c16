// The compound-file items a BIFF read keeps in the workbook model (its VBAStorage and
// ControlsStream slots) so that a later save can write them back.
#pragma once

#include <memory>
#include <utility>

#include "biff/file_items.h"
#include "workbook/workbook.h"

class TXLSKeptFileItem final : public TXLSKeptPart {
public:
    explicit TXLSKeptFileItem(std::unique_ptr<TXLSFileItem> item) : item_(std::move(item)) {}
    const TXLSFileItem* Item() const { return item_.get(); }

private:
    std::unique_ptr<TXLSFileItem> item_;
};

// The item kept in a slot when it is of the kind asked for; nothing otherwise.
template <class Item>
const Item* kept_item(const std::unique_ptr<TXLSKeptPart>& part) {
    const auto* kept = dynamic_cast<const TXLSKeptFileItem*>(part.get());
    return kept ? dynamic_cast<const Item*>(kept->Item()) : nullptr;
}
