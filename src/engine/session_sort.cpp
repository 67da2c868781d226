#include "engine/session_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "engine/number_text.h"
#include "engine/parallel.h"

namespace velmora {
namespace {

// The ranks renumbered 0, 1, ... in their order, equal ranks equal.
std::vector<int> dense_ranks(const std::vector<int>& ranks) {
    const auto [low, high] = std::minmax_element(ranks.begin(), ranks.end());
    const long span = static_cast<long>(*high) - *low + 1;
    std::vector<int> dense(ranks.size());
    if (span <= 4 * static_cast<long>(ranks.size()) + 64) {
        std::vector<int> number(static_cast<size_t>(span), 0);
        for (int r : ranks) number[static_cast<size_t>(static_cast<long>(r) - *low)] = 1;
        int next = 0;
        for (int& k : number) k = k != 0 ? next++ : 0;
        for (size_t p = 0; p < ranks.size(); ++p)
            dense[p] = number[static_cast<size_t>(static_cast<long>(ranks[p]) - *low)];
        return dense;
    }
    std::vector<int> values = ranks;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (size_t p = 0; p < ranks.size(); ++p) {
        dense[p] = static_cast<int>(std::lower_bound(values.begin(), values.end(), ranks[p]) -
                                    values.begin());
    }
    return dense;
}

// A run of rows of one key in the input, cut at the bounds of the slices the threads
// read: its first row, its length, and the number of rows with a smaller key before it.
// Once the runs are grouped by key, `turns` is the number of rows with a smaller key
// between the run's end and the next run of its key (or the end of the input).
struct Run {
    uint32_t origin;
    uint32_t length;
    uint32_t turns;
};

// A range of input rows in a queue, in its order.
struct Piece {
    size_t origin;
    size_t length;
};

// Counts of the positions 1..size (a Fenwick tree), all present at first.
class FreeSlots {
  public:
    void reset(size_t size) {
        size_ = size;
        top_ = std::bit_floor(size);
        tree_.assign(size + 1, 0);
        for (size_t i = 1; i <= size; ++i) {
            ++tree_[i];
            const size_t parent = i + (i & (~i + 1));
            if (parent <= size) tree_[parent] += tree_[i];
        }
    }
    // The free slot (from 0) with `rank` free slots before it, taken out.
    size_t take(size_t rank) {
        size_t p = 0;
        for (size_t step = top_; step > 0; step >>= 1) {
            if (p + step <= size_ && tree_[p + step] <= rank) {
                p += step;
                rank -= tree_[p];
            }
        }
        for (size_t i = p + 1; i <= size_; i += i & (~i + 1)) --tree_[i];
        return p;
    }

  private:
    size_t size_ = 0;
    size_t top_ = 0;
    std::vector<uint32_t> tree_;
};

// The queue of one key, followed forward as a list of ranges of input rows: each run
// joins at the back, each turn count moves that many rows from the front to the back.
// Costs about runs x runs, whatever their lengths.
void queue_by_ranges(const Run* runs, size_t count, int* out, std::vector<Piece>& pieces) {
    pieces.clear();
    size_t held = 0;
    for (size_t k = 0; k < count; ++k) {
        pieces.push_back({runs[k].origin, runs[k].length});
        held += runs[k].length;
        size_t turn = runs[k].turns % held;
        if (turn == 0) continue;
        size_t i = 0;
        while (turn >= pieces[i].length) turn -= pieces[i++].length;
        if (turn > 0) {
            const Piece whole = pieces[i];
            pieces[i].length = turn;
            pieces.insert(pieces.begin() + static_cast<long>(i) + 1,
                          {whole.origin + turn, whole.length - turn});
            ++i;
        }
        std::rotate(pieces.begin(), pieces.begin() + static_cast<long>(i), pieces.end());
    }
    for (const Piece& piece : pieces) {
        for (size_t t = 0; t < piece.length; ++t) *out++ = static_cast<int>(piece.origin + t);
    }
}

// The same queue followed backward, row by row: the last row to join sits, in the final
// queue, just before the front as it was before the last turns; taking it out and undoing
// those turns leaves the queue before it joined. The free slots are counted in a tree, so
// this costs rows x log(rows).
void queue_by_rows(const Run* runs, size_t count, size_t rows, int* out, FreeSlots& slots) {
    slots.reset(rows);
    size_t front = 0;  // rank of the front among the free slots
    size_t held = rows;
    for (size_t k = count; k-- > 0;) {
        for (size_t e = runs[k].length; e-- > 0; --held) {
            const size_t turn = e + 1 == runs[k].length ? runs[k].turns % held : 0;
            const size_t last = (front + 2 * held - 1 - turn) % held;
            out[slots.take(last)] = static_cast<int>(runs[k].origin + e);
            const size_t before = (front + held - turn) % held;
            front = before > last ? before - 1 : before;
        }
    }
}

}  // namespace

// Pass i of the exchange sort carries the row at position i to the right and swaps it
// with every row of smaller key it meets. Position j is met by passes 0, 1, ..., j - 1 in
// this order, and each pass is done with j before the next reaches it, so the passes can
// be run side by side: the row at j meets the rows carried by the earlier passes in pass
// order, and then starts pass j with the row it ends up holding. The carried rows are
// always in ascending key order. A row of key v passes the carried rows of keys up to v,
// swaps with the first carried row of the next larger key, which swaps with the first of
// the next, and so on; the last one taken starts the new pass. So per key the carried
// rows form a queue: a row of key v joins the back of queue v, and the queue of every
// larger key turns by one (its front row moves to its back). Once every row is in, the
// carried rows are the result: the queues of the keys in ascending order.
std::vector<int> exchange_sort_order(const std::vector<int>& ranks,
                                     const std::function<void()>& pump, QueueOrder method,
                                     int slices) {
    const size_t n = ranks.size();
    std::vector<int> order(n);
    if (n == 0) return order;
    // Keys from 0: the ranks themselves when they start at 0 and leave few numbers unused
    // (a key without rows costs nothing but its counts), else the ranks renumbered.
    const auto [low, high] = std::minmax_element(ranks.begin(), ranks.end());
    std::vector<int> renumbered;
    const int* key_of = ranks.data();
    if (*low != 0 || *high > 4 * static_cast<long>(n) + 64) {
        renumbered = dense_ranks(ranks);
        key_of = renumbered.data();
    }
    const int top =
        renumbered.empty() ? *high : *std::max_element(renumbered.begin(), renumbered.end());
    const size_t keys = static_cast<size_t>(top) + 1;
    // Slices of the input, while their per-key counts stay small.
    if (slices <= 0) {
        slices = slices_of(static_cast<long>(n), kRowsPerSlice).count;
        if (keys * static_cast<size_t>(slices) > n) slices = 1;
    }
    const Slices cut{static_cast<long>(n),
                     static_cast<int>(std::min<size_t>(static_cast<size_t>(slices), n))};
    const int parts = cut.count;
    const auto slice = [&](int t) { return static_cast<size_t>(cut.begin(t)); };

    // Per slice and key: rows, then runs.
    std::vector<std::vector<uint32_t>> slice_rows(static_cast<size_t>(parts));
    std::vector<std::vector<uint32_t>> slice_runs(static_cast<size_t>(parts));
    for_tasks(parts, [&](int t) {
        std::vector<uint32_t>& rows = slice_rows[t];
        std::vector<uint32_t>& runs = slice_runs[t];
        rows.assign(keys, 0);
        runs.assign(keys, 0);
        for (size_t p = slice(t); p < slice(t + 1);) {
            const int key = key_of[p];
            const size_t q = std::find_if(key_of + p + 1, key_of + slice(t + 1),
                                          [key](int k) { return k != key; }) -
                             key_of;
            rows[key] += static_cast<uint32_t>(q - p);
            ++runs[key];
            p = q;
        }
    });
    // The first row of each key in the result, and each key's runs in key order: per
    // key those of slice 0, then slice 1, ...
    std::vector<size_t> key_start(keys + 1, 0);
    std::vector<size_t> run_start(keys + 1, 0);
    for (size_t key = 0; key < keys; ++key) {
        size_t rows = 0;
        size_t runs = 0;
        for (int t = 0; t < parts; ++t) {
            rows += slice_rows[t][key];
            runs += slice_runs[t][key];
        }
        key_start[key + 1] = key_start[key] + rows;
        run_start[key + 1] = run_start[key] + runs;
    }
    // Left unset, so that the threads that place the runs also first write the memory.
    const std::unique_ptr<Run[]> runs(new Run[run_start[keys]]);
    for_tasks(parts, [&](int t) {
        // Rows of each key before the slice, summed in a Fenwick tree over the keys so
        // that the rows of smaller keys before a run are one prefix sum; and the place of
        // the slice's next run of each key.
        std::vector<uint32_t> smaller(keys + 1, 0);
        std::vector<size_t> next_run(run_start.begin(), run_start.end() - 1);
        for (int s = 0; s < t; ++s) {
            for (size_t key = 0; key < keys; ++key) {
                smaller[key + 1] += slice_rows[s][key];
                next_run[key] += slice_runs[s][key];
            }
        }
        for (size_t i = 1; i <= keys; ++i) {
            const size_t parent = i + (i & (~i + 1));
            if (parent <= keys) smaller[parent] += smaller[i];
        }
        for (size_t p = slice(t); p < slice(t + 1);) {
            const int key = key_of[p];
            const size_t q = std::find_if(key_of + p + 1, key_of + slice(t + 1),
                                          [key](int k) { return k != key; }) -
                             key_of;
            uint32_t before = 0;
            for (size_t i = static_cast<size_t>(key); i > 0; i -= i & (~i + 1))
                before += smaller[i];
            for (size_t i = static_cast<size_t>(key) + 1; i <= keys; i += i & (~i + 1))
                smaller[i] += static_cast<uint32_t>(q - p);
            runs[next_run[key]++] = {static_cast<uint32_t>(p), static_cast<uint32_t>(q - p),
                                     before};
            p = q;
        }
    });
    if (pump) pump();

    // The queues, on the threads in ranges of keys of about equal rows.
    for_tasks(parts, [&](int t) {
        const size_t from =
            std::lower_bound(key_start.begin(), key_start.end() - 1, slice(t)) - key_start.begin();
        const size_t to = t + 1 == parts ? keys
                                         : std::lower_bound(key_start.begin(), key_start.end() - 1,
                                                            slice(t + 1)) -
                                               key_start.begin();
        std::vector<Piece> pieces;
        FreeSlots slots;
        for (size_t key = from; key < to; ++key) {
            Run* first = runs.get() + run_start[key];
            const size_t count = run_start[key + 1] - run_start[key];
            const size_t rows = key_start[key + 1] - key_start[key];
            if (rows == 0) continue;
            for (size_t k = 0; k < count; ++k) {
                const size_t next = k + 1 < count ? first[k + 1].turns : key_start[key];
                first[k].turns = static_cast<uint32_t>(next - first[k].turns);
            }
            int* out = order.data() + key_start[key];
            const bool by_ranges = method == QueueOrder::ranges ||
                                   (method == QueueOrder::automatic && count * count <= 16 * rows);
            if (by_ranges) {
                queue_by_ranges(first, count, out, pieces);
            } else {
                queue_by_rows(first, count, rows, out, slots);
            }
        }
    });
    if (pump) pump();
    return order;
}

void restore_case_order(DataTable& table, const std::function<void()>& pump) {
    const int rows = table.data_rows();
    std::vector<int> numbers(static_cast<size_t>(rows));
    for (int r = 1; r <= rows; ++r) numbers[r - 1] = text_to_int(table.cell(0, r));
    // Positions (from 0) in ascending number order, equal numbers in table order.
    std::vector<int> by_number(static_cast<size_t>(rows));
    std::iota(by_number.begin(), by_number.end(), 0);
    std::stable_sort(by_number.begin(), by_number.end(),
                     [&](int a, int b) { return numbers[a] < numbers[b]; });

    // Classes of rows: each repeated number a class of its own, each run of numbers that
    // occur once (between repeated ones) one class.
    std::vector<int> classes(static_cast<size_t>(rows));
    std::vector<bool> single_numbers;
    for (int first = 0; first < rows;) {
        int next = first + 1;
        while (next < rows && numbers[by_number[next]] == numbers[by_number[first]]) ++next;
        const bool repeated = next - first > 1;
        if (repeated || single_numbers.empty() || !single_numbers.back()) {
            single_numbers.push_back(!repeated);
        }
        for (int k = first; k < next; ++k) {
            classes[by_number[k]] = static_cast<int>(single_numbers.size()) - 1;
        }
        first = next;
    }

    std::vector<int> order = by_number;
    if (single_numbers.size() > 1 || (single_numbers.size() == 1 && !single_numbers[0])) {
        // Which of the rows with a repeated number comes first depends on the exchanges.
        // Every comparison decides by which side of a number a row lies, so sorting the
        // classes moves the repeated rows exactly as sorting the numbers does, with far
        // fewer distinct keys. The slots of a class of single numbers take its rows in
        // ascending order, as a sorted result must.
        order = exchange_sort_order(classes, pump);
        for (int k = 0; k < rows; ++k) {
            if (single_numbers[static_cast<size_t>(classes[order[k]])]) order[k] = by_number[k];
        }
    }
    for (int& row : order) ++row;
    table.permute_rows(order);
}

ColumnTexts number_texts(const TextColumn& cells, const std::vector<char>& counted, bool row_ids) {
    const int rows = std::max(cells.size() - 1, 0);
    ColumnTexts result;
    if (row_ids) result.ids.resize(static_cast<size_t>(rows));
    // Each slice numbers its own texts; rows with the text of the row before, as rows of
    // one session usually are, take its number without a look-up.
    const Slices slices = slices_of(rows, kRowsPerSlice);
    std::vector<std::vector<std::string_view>> slice_texts(static_cast<size_t>(slices.count));
    for_slices(slices, [&](int k, long begin, long end) {
        std::unordered_map<std::string_view, int> ids;
        std::string_view previous;
        int previous_id = -1;
        for (long r = begin; r < end; ++r) {
            if (!counted.empty() && !counted[static_cast<size_t>(r)]) continue;
            const std::string_view text = cells[static_cast<int>(r) + 1];
            if (previous_id < 0 || text != previous) {
                const auto [it, fresh] = ids.try_emplace(text, static_cast<int>(ids.size()));
                if (fresh) slice_texts[static_cast<size_t>(k)].push_back(text);
                previous = text;
                previous_id = it->second;
            }
            if (row_ids) result.ids[static_cast<size_t>(r)] = previous_id;
        }
    });
    if (slices.count == 1) {
        result.texts = std::move(slice_texts[0]);
        return result;
    }
    // The slices' texts numbered in slice order, then the rows' numbers replaced.
    std::unordered_map<std::string_view, int> numbers;
    std::vector<std::vector<int>> renumber(static_cast<size_t>(slices.count));
    for (int k = 0; k < slices.count; ++k) {
        for (const std::string_view text : slice_texts[static_cast<size_t>(k)]) {
            const auto [it, fresh] =
                numbers.try_emplace(text, static_cast<int>(result.texts.size()));
            if (fresh) result.texts.push_back(text);
            if (row_ids) renumber[static_cast<size_t>(k)].push_back(it->second);
        }
    }
    if (!row_ids) return result;
    for_slices(slices, [&](int k, long begin, long end) {
        for (long r = begin; r < end; ++r) {
            if (!counted.empty() && !counted[static_cast<size_t>(r)]) continue;
            int& id = result.ids[static_cast<size_t>(r)];
            id = renumber[static_cast<size_t>(k)][static_cast<size_t>(id)];
        }
    });
    return result;
}

ColumnTexts number_texts(const DataTable& table, int column, bool row_ids) {
    return number_texts(table.column(column), {}, row_ids);
}

int count_sessions(const DataTable& table, int column) {
    return static_cast<int>(number_texts(table, column, false).texts.size());
}

std::string many_sessions_question(int sessions) {
    std::string digits = std::to_string(sessions);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return "The session column holds " + digits + " sessions. Is it the right column?";
}

}  // namespace velmora
