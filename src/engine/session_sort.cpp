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

// The runs of equal rank of the sort, each a contiguous range of input rows: for a run
// start p, its rank, length and first row. Only run starts carry data, so the arrays
// are never filled.
class RunTable {
  public:
    explicit RunTable(size_t n) : runs_(new Entry[n]) {}
    int rank(size_t p) const { return runs_[p].rank; }
    size_t length(size_t p) const { return runs_[p].length; }
    size_t origin(size_t p) const { return runs_[p].origin; }
    void set(size_t p, size_t length, int rank, size_t origin) {
        runs_[p] = {rank, static_cast<uint32_t>(length), static_cast<uint32_t>(origin)};
    }

  private:
    // One entry per position, so that a link is read in one memory access; rows are
    // counted in int, so their numbers fit 32 bits.
    struct Entry {
        int rank;
        uint32_t length;
        uint32_t origin;
    };
    std::unique_ptr<Entry[]> runs_;
};

// For every rank bound c, the set of positions whose rank is below c, as a bitset with
// a summary word per 64 words. Finding the first position at or after `from` with a
// rank below c is a scan of a few words; raising the rank of a range of positions from
// r to r' clears the range in the sets r + 1 .. r'. The sort only ever raises ranks.
// Costs (distinct + 1) x n bits, so it serves tables whose ranks times rows are few.
class RankSets {
  public:
    RankSets(const std::vector<int>& ranks, int distinct)
        : words_((ranks.size() + 63) / 64),
          summary_words_((words_ + 63) / 64),
          bits_(new uint64_t[static_cast<size_t>(distinct + 1) * words_]),
          summary_(new uint64_t[static_cast<size_t>(distinct + 1) * summary_words_]) {
        // Positions by rank (a counting sort), then each set from the one below it.
        std::vector<size_t> start(static_cast<size_t>(distinct) + 1, 0);
        for (int r : ranks) ++start[static_cast<size_t>(r) + 1];
        for (int c = 0; c < distinct; ++c) start[c + 1] += start[c];
        std::vector<size_t> by_rank(ranks.size());
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (size_t p = 0; p < ranks.size(); ++p)
            by_rank[fill[static_cast<size_t>(ranks[p])]++] = p;
        std::fill(bits(0), bits(0) + words_, 0);
        for (int c = 1; c <= distinct; ++c) {
            uint64_t* set = bits(c);
            std::copy(bits(c - 1), bits(c - 1) + words_, set);
            for (size_t k = start[c - 1]; k < start[c]; ++k) {
                const size_t p = by_rank[k];
                set[p / 64] |= uint64_t{1} << (p % 64);
            }
        }
        for (int c = 0; c <= distinct; ++c) {
            const uint64_t* set = bits(c);
            uint64_t* summary = summary_of(c);
            std::fill(summary, summary + summary_words_, 0);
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

    // Positions [begin, end) went from rank `from_rank` up to rank `to_rank`.
    void raised(size_t begin, size_t end, int from_rank, int to_rank) {
        for (int c = from_rank + 1; c <= to_rank; ++c) clear(c, begin, end);
    }
    // A run now starts at p; its positions keep their ranks.
    void started(size_t) {}

  private:
    uint64_t* bits(int c) { return bits_.get() + static_cast<size_t>(c) * words_; }
    const uint64_t* bits(int c) const { return bits_.get() + static_cast<size_t>(c) * words_; }
    uint64_t* summary_of(int c) { return summary_.get() + static_cast<size_t>(c) * summary_words_; }
    const uint64_t* summary_of(int c) const {
        return summary_.get() + static_cast<size_t>(c) * summary_words_;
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
    std::unique_ptr<uint64_t[]> bits_;
    std::unique_ptr<uint64_t[]> summary_;
};

// The same search for tables with many rows and ranks, in memory linear in the rows:
// positions are grouped into blocks of 2^shift, and a tree of minima over the blocks
// holds the lowest rank of the run starts in each block. Every change of a run start
// updates its block and the tree above it.
class RunTree {
  public:
    RunTree(const RunTable& runs, size_t n, int shift)
        : runs_(runs),
          n_(n),
          shift_(shift),
          blocks_(((n - 1) >> shift) + 1),
          leaves_(std::bit_ceil(blocks_)),
          first_start_(blocks_, n),
          min_(2 * leaves_, std::numeric_limits<int>::max()) {}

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

    // The run start `begin` was given a higher rank.
    void raised(size_t begin, size_t, int, int) { update(begin); }
    // A run now starts at p, already in the run table.
    void started(size_t p) {
        const size_t block = p >> shift_;
        first_start_[block] = std::min(first_start_[block], p);
        update(p);
    }

  private:
    size_t block_end(size_t block) const { return std::min(n_, (block + 1) << shift_); }

    long scan(size_t p, size_t end, int bound) const {
        for (; p < end; p += runs_.length(p)) {
            if (runs_.rank(p) < bound) return static_cast<long>(p);
        }
        return -1;
    }

    void update(size_t p) {
        const size_t block = p >> shift_;
        int lowest = std::numeric_limits<int>::max();
        const size_t end = block_end(block);
        for (size_t q = first_start_[block]; q < end; q += runs_.length(q))
            lowest = std::min(lowest, runs_.rank(q));
        size_t v = block + leaves_;
        min_[v] = lowest;
        // Up to the first node whose minimum stays.
        for (v >>= 1; v > 0; v >>= 1) {
            const int m = std::min(min_[2 * v], min_[2 * v + 1]);
            if (min_[v] == m) break;
            min_[v] = m;
        }
    }

    const RunTable& runs_;
    size_t n_;
    int shift_;
    size_t blocks_;
    size_t leaves_;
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

// Pass i of the exchange sort swaps row i with every later row whose key is smaller
// than the key row i holds at that moment. The rows it touches form a chain: each next
// link is the first later position with a key below the current one, and the swaps
// rotate the rows along the chain (every link takes the row of the link before it,
// position i takes the row of the last link). Links are always the first positions of
// runs of equal keys. The passes over the first B rows of a run repeat the same chain,
// one position further into each linked run, as long as every linked run has B rows
// left; so those B passes are done at once by moving runs, not rows. Every run holds a
// contiguous range of input rows, so moving a run costs O(1) whatever its length.
template <class Search>
void sort_runs(RunTable& runs, Search& search, std::vector<int>& order,
               const std::function<void()>& pump) {
    const size_t n = order.size();
    const auto link_at = [&](size_t p) {
        return Link{p, runs.length(p), runs.rank(p), runs.origin(p)};
    };
    std::vector<Link> chain;
    size_t batches = 0;
    for (size_t i = 0; i < n;) {
        chain.assign(1, link_at(i));
        size_t batch = chain[0].length;
        for (long next = search.first_below(i + chain[0].length, chain[0].rank); next >= 0;
             next =
                 search.first_below(chain.back().start + chain.back().length, chain.back().rank)) {
            chain.push_back(link_at(static_cast<size_t>(next)));
            batch = std::min(batch, chain.back().length);
        }
        // Every linked run passes its first `batch` rows to the next link and keeps
        // the rest; position i onward receives the first rows of the last link.
        for (size_t k = chain.size() - 1; k >= 1; --k) {
            const Link& link = chain[k];
            const Link& before = chain[k - 1];
            runs.set(link.start, batch, before.rank, before.origin);
            if (link.length > batch) {
                runs.set(link.start + batch, link.length - batch, link.rank, link.origin + batch);
                search.started(link.start + batch);
            }
            search.raised(link.start, link.start + batch, link.rank, before.rank);
        }
        for (size_t t = 0; t < batch; ++t) order[i + t] = static_cast<int>(chain.back().origin + t);
        const Link& first = chain[0];
        if (first.length > batch) {
            runs.set(i + batch, first.length - batch, first.rank, first.origin + batch);
            search.started(i + batch);
        }
        i += batch;
        if (pump && (++batches & 1023) == 0) pump();
    }
}

}  // namespace

// Bounds of the memory of the bitsets of the sort (see exchange_sort_order).
constexpr size_t kSmallRankSets = size_t{16} << 20;
constexpr size_t kLargeRankSets = size_t{64} << 20;

std::vector<int> exchange_sort_order(const std::vector<int>& ranks,
                                     const std::function<void()>& pump, RankSearch search) {
    const size_t n = ranks.size();
    std::vector<int> order(n);
    if (n == 0) return order;
    const std::vector<int> dense = dense_ranks(ranks);
    const int distinct = *std::max_element(dense.begin(), dense.end()) + 1;
    RunTable runs(n);
    size_t run_count = 0;
    size_t shortest_run = n;
    for (size_t p = 0; p < n;) {
        size_t q = p + 1;
        while (q < n && dense[q] == dense[p]) ++q;
        runs.set(p, q - p, dense[p], p);
        ++run_count;
        shortest_run = std::min(shortest_run, q - p);
        p = q;
    }
    // The bitsets while they stay small, their search being the fastest per link. Larger
    // tables take the tree when all runs are long, since then few passes are made at all;
    // a short run (a row out of place) makes every pass that meets it move one row, and
    // the bitsets are worth their memory up to a bound.
    const size_t bitset_bytes = static_cast<size_t>(distinct + 1) * (n / 8);
    const bool use_bitsets =
        search == RankSearch::bitsets ||
        (search == RankSearch::automatic &&
         (bitset_bytes <= kSmallRankSets || (shortest_run < 64 && bitset_bytes <= kLargeRankSets)));
    if (use_bitsets) {
        RankSets sets(dense, distinct);
        sort_runs(runs, sets, order, pump);
        return order;
    }
    // Blocks of about the mean run length, at most 8 positions, so that a block that
    // long runs have broken up into short ones stays quick to rescan.
    int shift = 0;
    while (shift < 3 && (size_t{2} << shift) * run_count <= n) ++shift;
    RunTree tree(runs, n, shift);
    for (size_t p = 0; p < n; p += runs.length(p)) tree.started(p);
    sort_runs(runs, tree, order, pump);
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
