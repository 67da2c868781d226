#include "engine/session_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "engine/number_text.h"

namespace velmora {
namespace {

// The runs of equal rank of the sort, each a contiguous range of input rows, with the
// search for the first run start at or after a position whose rank is below a bound.
// Positions are grouped into blocks of 2^shift; a tree of minima over the blocks holds
// the lowest rank of the run starts in each block. Long runs take large blocks, so the
// tree stays small; with runs of one row a block is one position. Only run starts carry
// data, so the per-position arrays are never filled.
class Runs {
  public:
    Runs(size_t n, int shift)
        : n_(n),
          shift_(shift),
          blocks_(((n - 1) >> shift) + 1),
          leaves_(std::bit_ceil(blocks_)),
          rank_(new int[n]),
          length_(new size_t[n]),
          origin_(new size_t[n]),
          first_start_(blocks_, n),
          min_(2 * leaves_, std::numeric_limits<int>::max()) {}

    int rank(size_t p) const { return rank_[p]; }
    size_t length(size_t p) const { return length_[p]; }
    size_t origin(size_t p) const { return origin_[p]; }

    // Run start p: `length` positions of `rank` holding the rows origin, origin + 1, ...
    void set(size_t p, size_t length, int rank, size_t origin) {
        rank_[p] = rank;
        length_[p] = length;
        origin_[p] = origin;
        const size_t block = p >> shift_;
        first_start_[block] = std::min(first_start_[block], p);
        int lowest = std::numeric_limits<int>::max();
        const size_t end = block_end(block);
        for (size_t q = first_start_[block]; q < end; q += length_[q])
            lowest = std::min(lowest, rank_[q]);
        size_t v = block + leaves_;
        min_[v] = lowest;
        for (v >>= 1; v > 0; v >>= 1) min_[v] = std::min(min_[2 * v], min_[2 * v + 1]);
    }

    // The first run start >= from whose rank is below `bound`, or -1; `from` is a run
    // start or n. The blocks before the block of `from` may hold finished positions and
    // are never searched.
    long first_below(size_t from, int bound) const {
        if (from >= n_) return -1;
        size_t block = from >> shift_;
        const long near = scan(from, block_end(block), bound);
        if (near >= 0) return near;
        size_t v = block + leaves_;
        for (;;) {
            while (v & 1) v >>= 1;  // a right child: its right neighbours are the parent's
            if (v == 0) return -1;
            ++v;
            if (min_[v] < bound) break;
        }
        while (v < leaves_) {
            v *= 2;
            if (min_[v] >= bound) ++v;
        }
        block = v - leaves_;
        return scan(first_start_[block], block_end(block), bound);
    }

  private:
    size_t block_end(size_t block) const { return std::min(n_, (block + 1) << shift_); }

    long scan(size_t p, size_t end, int bound) const {
        for (; p < end; p += length_[p]) {
            if (rank_[p] < bound) return static_cast<long>(p);
        }
        return -1;
    }

    size_t n_;
    int shift_;
    size_t blocks_;
    size_t leaves_;
    std::unique_ptr<int[]> rank_;
    std::unique_ptr<size_t[]> length_;
    std::unique_ptr<size_t[]> origin_;
    std::vector<size_t> first_start_;  // per block, its first run start (n if none)
    std::vector<int> min_;             // the tree: node v covers nodes 2v and 2v + 1
};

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

// A run in the chain of one batch of passes.
struct Link {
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
    const std::vector<int> dense = dense_ranks(ranks);
    size_t run_count = 0;
    for (size_t p = 0; p < n; ++p) run_count += p == 0 || dense[p] != dense[p - 1];
    // Blocks of about the mean run length, at most 64 positions.
    int shift = 0;
    while (shift < 6 && (size_t{2} << shift) * run_count <= n) ++shift;
    // The runs from the last one back, so that a block's runs after a new start are
    // already set when its minimum is taken.
    Runs runs(n, shift);
    for (size_t q = n; q > 0;) {
        size_t p = q - 1;
        while (p > 0 && dense[p - 1] == dense[q - 1]) --p;
        runs.set(p, q - p, dense[p], p);
        q = p;
    }
    const auto link_at = [&](size_t p) {
        return Link{p, runs.length(p), runs.rank(p), runs.origin(p)};
    };
    std::vector<Link> chain;
    size_t batches = 0;
    for (size_t i = 0; i < n;) {
        chain.assign(1, link_at(i));
        size_t batch = chain[0].length;
        for (long next = runs.first_below(i + chain[0].length, chain[0].rank); next >= 0;
             next = runs.first_below(chain.back().start + chain.back().length, chain.back().rank)) {
            chain.push_back(link_at(static_cast<size_t>(next)));
            batch = std::min(batch, chain.back().length);
        }
        // Every linked run passes its first `batch` rows to the next link and keeps
        // the rest; position i onward receives the first rows of the last link.
        for (size_t k = chain.size() - 1; k >= 1; --k) {
            const Link& link = chain[k];
            const Link& before = chain[k - 1];
            if (link.length > batch) {
                runs.set(link.start + batch, link.length - batch, link.rank, link.origin + batch);
            }
            runs.set(link.start, batch, before.rank, before.origin);
        }
        for (size_t t = 0; t < batch; ++t) order[i + t] = static_cast<int>(chain.back().origin + t);
        const Link& first = chain[0];
        if (first.length > batch) {
            runs.set(i + batch, first.length - batch, first.rank, first.origin + batch);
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
