/*
 * Keeps the bookkeeping that evaluations share: the notes on circular references and long chains,
 * the stack measure that decides when nested work is put off, and the cache of defined-name
 * answers. A question is marked running by start_name before its name is worked out, so meeting it
 * again reads as circular. keep_name then swaps the mark for the answer, and drop_running_names
 * clears marks an early end left behind.
 */
#include "formula/evaluation_state.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "platform/stack_room.h"

void EvaluationNotes::Add(const EvaluationNote& note) {
    // A note already kept is neither kept nor counted again, but once kept_ is full a repeated
    // note outside it is counted each time.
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
    // A room of 0 gets the full budget; otherwise half the room, capped: 3 MB left gives 1 MB, 1
    // MB left gives 512 KB.
    stack_budget = room == 0 ? kStackBudget : std::min(kStackBudget, room / 2);
}

bool EvaluationState::too_deep() const {
    if (depth > kDeferDepth) return true;
    // Frame addresses, not those of locals: a sanitizer may keep locals off the stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // The depth is measured as the distance from the outermost frame down to this one; a base that
    // does not lie above the current frame never counts as too deep.
    return stack_base > here && stack_base - here > stack_budget;
}

std::size_t EvaluationState::NameQueryHash::operator()(const NameQuery& q) const {
    std::size_t h = std::hash<int>()(q.name);
    for (int part : {static_cast<int>(q.kind), q.place.sheet_index, q.place.row, q.place.col})
        h = h * 1000003u ^ std::hash<int>()(part);
    return h;
}

void EvaluationState::begin_names(int generation) {
    // Generation 0 never matches, so it always starts empty; a repeated nonzero generation keeps
    // earlier answers.
    if (generation != 0 && generation == names_generation) return;
    names.clear();
    running_names = 0;
    names_generation = generation;
}

const EvaluationState::NameEntry* EvaluationState::find_name(const NameQuery& query) const {
    const auto found = names.find(query);
    return found == names.end() ? nullptr : &found->second;
}

void EvaluationState::start_name(const NameQuery& query) {
    // Replaces any kept answer with a running mark (NameEntry's default).
    names.insert_or_assign(query, NameEntry{});
    ++running_names;
}

void EvaluationState::drop_name(const NameQuery& query) {
    const auto found = names.find(query);
    if (found == names.end()) return;
    if (found->second.running) --running_names;
    names.erase(found);
}

void EvaluationState::keep_name(const NameQuery& query, const NameAnswer& answer, bool used_place) {
    drop_name(query);
    // Two entries may be inserted below. Clearing keeps the running marks, so a name still being
    // answered is still found circular.
    if (names.size() + 2 > kMaxKeptAnswers) {
        for (auto at = names.begin(); at != names.end();)
            at = at->second.running ? std::next(at) : names.erase(at);
    }
    names.insert_or_assign(query, NameEntry{false, answer, used_place});
    if (!used_place) names.insert_or_assign({query.name, query.kind, {}}, NameEntry{false, answer});
}

void EvaluationState::drop_running_names() {
    // Skips the full walk when nothing is running.
    if (running_names == 0) return;
    for (auto at = names.begin(); at != names.end();)
        at = at->second.running ? names.erase(at) : std::next(at);
    running_names = 0;
}
