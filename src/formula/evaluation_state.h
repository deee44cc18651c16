// What the evaluations of one calculator share while a formula is evaluated (EvaluationState):
// how deep the evaluation is nested, the formula cell or defined name put off for lying too deep,
// the answers defined names gave so far, and the notes on circular references and chains too
// long to follow that a command reports once it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "formula/range_ref.h"
#include "platform/variant.h"

// A formula cell: its sheet (1-based, tab order) and 0-based position.
struct EvaluatedCell {
    int sheet_index = 0;
    int row = 0;
    int col = 0;
    friend bool operator==(const EvaluatedCell&, const EvaluatedCell&) = default;
};

// One question put to a defined name, in the place of the formula that names it: its value (as
// an operand, or in an array formula), the range it stands for, or whether it stands for one.
struct NameQuery {
    enum class Kind : std::uint8_t { Value, ArrayValue, Range, IsReference };
    int name = 0;
    Kind kind = Kind::Value;
    EvaluatedCell place;
    friend bool operator==(const NameQuery&, const NameQuery&) = default;
};

// The answer to a NameQuery: a code, with the value, the range or the yes/no asked for.
struct NameAnswer {
    int code = 1;
    Variant value;
    RangeRef range;
    bool is_reference = false;
};

// Where an evaluation found a circular reference (a formula cell or a defined name that is
// evaluated again while its evaluation goes on), or a chain of formulas too long to follow.
struct EvaluationNote {
    enum class Kind : std::uint8_t { CircularCell, CircularName, TooDeep };
    Kind kind = Kind::CircularCell;
    EvaluatedCell cell;  // CircularCell, TooDeep: the cell; CircularName: the cell evaluated
    int name = 0;        // CircularName: the name's number
    friend bool operator==(const EvaluationNote&, const EvaluationNote&) = default;
};

// The notes of every evaluation of one calculator, each once: the first kMaxKept are kept, the
// others only counted.
class EvaluationNotes {
public:
    static constexpr std::size_t kMaxKept = 100;

    void Add(const EvaluationNote& note);
    const std::vector<EvaluationNote>& Kept() const { return kept_; }
    // Notes beyond those kept (each occurrence counted).
    std::size_t MoreCount() const { return more_; }
    bool Empty() const { return kept_.empty(); }
    void Clear();

private:
    std::vector<EvaluationNote> kept_;
    std::size_t more_ = 0;
};

struct EvaluationState {
    // A nested evaluation is put off (and done on its own first) once the nodes being evaluated
    // are nested this deeply, or once the evaluation uses this much of the stack, or half of what
    // the thread had left when it began: whichever comes first, so that what one formula nests
    // on top always finds room, in any build and on any thread.
    static constexpr int kDeferDepth = 2048;
    static constexpr std::size_t kStackBudget = std::size_t{1} << 20;

    using PutOff = std::variant<EvaluatedCell, NameQuery>;

    // Starts the measure of the stack at the outermost evaluation's frame.
    void begin_stack(std::uintptr_t frame);
    // True when a formula cell or name met now is to be put off.
    bool too_deep() const;

    int depth = 0;
    bool active = false;
    std::uintptr_t stack_base = 0;
    std::size_t stack_budget = kStackBudget;
    // What the current pass of the outermost evaluation put off. Once set, the pass is void:
    // every cell and name met after it gives the put-off code at once, and nothing the pass
    // works out is kept.
    std::optional<PutOff> deferred;
    // Elements the array evaluations of the current formula made so far.
    long long array_elements = 0;
    // Cells read and names worked out so far by every evaluation (the work done).
    long long cells_read = 0;
    long long names_worked_out = 0;

    // Set when the evaluation of the current formula or name used its place: its sheet for a
    // reference without a sheet part, its row or column for a relative reference, for the cell
    // of a range in its row or column, or for ROW() and COLUMN().
    bool place_used = false;

    // Names being answered (in the current pass, or put off) and the answers found. An answer is
    // kept for the place it was asked in and, when it did not use its place, for every place
    // (under the place {}), until the generation changes, as formula cells keep their results:
    // many formulas that name the links of one long chain of names cost the chain once. A name
    // met again while it is being answered is circular. Past kMaxKeptAnswers the answers kept
    // start afresh.
    static constexpr std::size_t kMaxKeptAnswers = std::size_t{1} << 18;
    struct NameEntry {
        bool running = true;
        NameAnswer answer;
        bool place_used = false;
    };
    struct NameQueryHash {
        std::size_t operator()(const NameQuery& q) const;
    };

    // Starts an outermost evaluation in the workbook's generation: answers of another one (or
    // of generation 0, which keeps nothing) are dropped.
    void begin_names(int generation);
    // The entry of a question, or nothing.
    const NameEntry* find_name(const NameQuery& query) const;
    // Marks a question as being answered, or takes the mark away.
    void start_name(const NameQuery& query);
    void drop_name(const NameQuery& query);
    // Keeps an answer (for every place too when it did not use its place).
    void keep_name(const NameQuery& query, const NameAnswer& answer, bool used_place);
    // Takes away every mark of a question being answered (an evaluation that ended early).
    void drop_running_names();

    std::unordered_map<NameQuery, NameEntry, NameQueryHash> names;
    int names_generation = 0;
    std::size_t running_names = 0;

    EvaluationNotes notes;
};
