#include "engine/session_sort.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "engine/number_text.h"

namespace velmora {
namespace {

// For every rank bound c, the set of positions whose rank is below c, as a bitset with
// a summary word per 64 words. Finding the first position at or after `from` with a
// rank below c is a scan of a few words; raising the rank of a range of positions from
// r to r' clears the range in the sets r + 1 .. r'. The sort only ever raises ranks,
// and a pass raises them by at most the number of distinct ranks in all.
class RankSets {
  public:
    RankSets(const std::vector<int>& ranks, int distinct)
        : words_((ranks.size() + 63) / 64), summary_words_((words_ + 63) / 64) {
        bits_.assign(static_cast<size_t>(distinct + 1) * words_, 0);
        summary_.assign(static_cast<size_t>(distinct + 1) * summary_words_, 0);
        std::vector<std::vector<size_t>> at_rank(static_cast<size_t>(distinct));
        for (size_t p = 0; p < ranks.size(); ++p)
            at_rank[static_cast<size_t>(ranks[p])].push_back(p);
        for (int c = 1; c <= distinct; ++c) {
            uint64_t* set = bits(c);
            std::copy(bits(c - 1), bits(c - 1) + words_, set);
            for (size_t p : at_rank[static_cast<size_t>(c - 1)])
                set[p / 64] |= uint64_t{1} << (p % 64);
            uint64_t* summary = summary_of(c);
            for (size_t w = 0; w < words_; ++w) {
                if (set[w] != 0) summary[w / 64] |= uint64_t{1} << (w % 64);
            }
        }
    }

    // First position >= from whose rank is below `bound`, or -1.
    long first_below(size_t from, int bound) const {
        if (bound <= 0 || from >= words_ * 64) return -1;
        const uint64_t* set = bits(bound);
        size_t w = from / 64;
        const uint64_t head = set[w] & (~uint64_t{0} << (from % 64));
        if (head != 0)
            return static_cast<long>(w * 64 + static_cast<size_t>(__builtin_ctzll(head)));
        const uint64_t* summary = summary_of(bound);
        ++w;
        if (w >= words_) return -1;
        size_t s = w / 64;
        uint64_t mask = summary[s] & (~uint64_t{0} << (w % 64));
        while (mask == 0) {
            if (++s >= summary_words_) return -1;
            mask = summary[s];
        }
        w = s * 64 + static_cast<size_t>(__builtin_ctzll(mask));
        return static_cast<long>(w * 64 + static_cast<size_t>(__builtin_ctzll(set[w])));
    }

    // Positions [begin, end) go from rank `from_rank` up to rank `to_rank`.
    void raise(size_t begin, size_t end, int from_rank, int to_rank) {
        for (int c = from_rank + 1; c <= to_rank; ++c) clear(c, begin, end);
    }

  private:
    uint64_t* bits(int c) { return bits_.data() + static_cast<size_t>(c) * words_; }
    const uint64_t* bits(int c) const { return bits_.data() + static_cast<size_t>(c) * words_; }
    uint64_t* summary_of(int c) {
        return summary_.data() + static_cast<size_t>(c) * summary_words_;
    }
    const uint64_t* summary_of(int c) const {
        return summary_.data() + static_cast<size_t>(c) * summary_words_;
    }

    void clear(int c, size_t begin, size_t end) {
        uint64_t* set = bits(c);
        uint64_t* summary = summary_of(c);
        for (size_t p = begin; p < end;) {
            const size_t w = p / 64;
            const size_t upto = std::min(end, (w + 1) * 64);
            const size_t count = upto - p;
            const uint64_t mask =
                count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1) << (p % 64);
            set[w] &= ~mask;
            if (set[w] == 0) summary[w / 64] &= ~(uint64_t{1} << (w % 64));
            p = upto;
        }
    }

    size_t words_;
    size_t summary_words_;
    std::vector<uint64_t> bits_;
    std::vector<uint64_t> summary_;
};

// A run of positions with equal rank whose rows are a contiguous range of the input:
// the rows `origin`, origin + 1, ... in this order.
struct Run {
    size_t start = 0;
    size_t length = 0;
    int rank = 0;
    size_t origin = 0;
};

}  // namespace

// Pass i of the exchange sort swaps row i with every later row whose key is smaller
// than the key row i holds at that moment. The rows it touches form a chain: each next
// link is the first later position with a key below the current one, and the swaps
// rotate the rows along the chain (every link takes the row of the link before it,
// position i takes the row of the last link). Links are always the first positions of
// runs of equal keys. The passes over the first B rows of a run repeat the same chain,
// one position further into each linked run, as long as every linked run has B rows
// left; so those B passes are done at once by moving runs, not rows. Every run holds a
// contiguous range of input rows, so moving a run costs O(1) whatever its length.
std::vector<int> exchange_sort_order(const std::vector<int>& ranks,
                                     const std::function<void()>& pump) {
    const size_t n = ranks.size();
    std::vector<int> order(n);
    if (n == 0) return order;
    // Dense ranks 0 .. distinct - 1, so the bitsets cost distinct x n bits.
    std::vector<int> values = ranks;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<int> dense(n);
    for (size_t p = 0; p < n; ++p) {
        dense[p] = static_cast<int>(std::lower_bound(values.begin(), values.end(), ranks[p]) -
                                    values.begin());
    }
    const int distinct = static_cast<int>(values.size());
    RankSets tree(dense, distinct);
    // The run that starts at a position, valid for run starts only.
    std::vector<Run> run_at(n);
    for (size_t p = 0; p < n;) {
        size_t q = p + 1;
        while (q < n && dense[q] == dense[p]) ++q;
        run_at[p] = {p, q - p, dense[p], p};
        p = q;
    }
    std::vector<Run> chain;
    size_t batches = 0;
    for (size_t i = 0; i < n;) {
        chain.assign(1, run_at[i]);
        size_t batch = chain[0].length;
        for (long next = tree.first_below(i + chain[0].length, chain[0].rank); next >= 0;
             next = tree.first_below(chain.back().start + chain.back().length, chain.back().rank)) {
            chain.push_back(run_at[static_cast<size_t>(next)]);
            batch = std::min(batch, chain.back().length);
        }
        // Every linked run passes its first `batch` rows to the next link and keeps
        // the rest; position i onward receives the first rows of the last link.
        for (size_t k = chain.size() - 1; k >= 1; --k) {
            const Run& link = chain[k];
            const Run& before = chain[k - 1];
            run_at[link.start] = {link.start, batch, before.rank, before.origin};
            if (link.length > batch) {
                run_at[link.start + batch] = {link.start + batch, link.length - batch, link.rank,
                                              link.origin + batch};
            }
            tree.raise(link.start, link.start + batch, link.rank, before.rank);
        }
        for (size_t t = 0; t < batch; ++t) order[i + t] = static_cast<int>(chain.back().origin + t);
        const Run& first = chain[0];
        if (first.length > batch) {
            run_at[i + batch] = {i + batch, first.length - batch, first.rank, first.origin + batch};
        }
        i += batch;
        if (pump && (++batches & 1023) == 0) pump();
    }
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

int count_sessions(const DataTable& table, int column) {
    std::unordered_set<std::string_view> texts;
    for (int r = 1; r < table.row_count(); ++r) texts.insert(table.cell(column, r));
    return static_cast<int>(texts.size());
}

std::string many_sessions_question(int sessions) {
    std::string digits = std::to_string(sessions);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return "The session column holds " + digits + " sessions. Is it the right column?";
}

}  // namespace velmora
