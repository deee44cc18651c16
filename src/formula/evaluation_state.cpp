#include "formula/evaluation_state.h"

#include <algorithm>
#include <functional>

#include "platform/stack_room.h"

void EvaluationNotes::Add(const EvaluationNote& note) {
    if (std::find(kept_.begin(), kept_.end(), note) != kept_.end()) return;
    if (kept_.size() < kMaxKept) {
        kept_.push_back(note);
    } else {
        ++more_;
    }
}

void EvaluationNotes::Clear() {
    kept_.clear();
    more_ = 0;
}

void EvaluationState::begin_stack(std::uintptr_t frame) {
    stack_base = frame;
    const std::size_t room = stack_room_below(frame);
    stack_budget = room == 0 ? kStackBudget : std::min(kStackBudget, room / 2);
}

bool EvaluationState::too_deep() const {
    if (depth > kDeferDepth) return true;
    // Frame addresses, not those of locals: a sanitizer may keep locals off the stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return stack_base > here && stack_base - here > stack_budget;
}

std::size_t EvaluationState::NameQueryHash::operator()(const NameQuery& q) const {
    std::size_t h = std::hash<int>()(q.name);
    for (int part : {static_cast<int>(q.kind), q.place.sheet_index, q.place.row, q.place.col})
        h = h * 1000003u ^ std::hash<int>()(part);
    return h;
}
