#include <algorithm>
#include <limits>

#include "ratio_method.h"

namespace velmora {
namespace {

// Minimum of the ranks over ranges of positions, with the search for the first
// position at or after `from` whose rank is below a bound.
class MinTree {
public:
    explicit MinTree(const std::vector<int>& values) {
        size_ = 1;
        while (size_ < values.size()) size_ *= 2;
        tree_.assign(2 * size_, std::numeric_limits<int>::max());
        std::copy(values.begin(), values.end(), tree_.begin() + static_cast<long>(size_));
        for (size_t k = size_ - 1; k >= 1; --k) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
    }

    void set(size_t position, int value) {
        size_t k = position + size_;
        tree_[k] = value;
        for (k /= 2; k >= 1; k /= 2) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
    }

    // First position >= from with a value < bound, or -1.
    long first_below(size_t from, int bound) const {
        if (from >= size_) return -1;
        return descend(1, 0, size_ - 1, from, bound);
    }

private:
    long descend(size_t node, size_t lo, size_t hi, size_t from, int bound) const {
        if (hi < from || tree_[node] >= bound) return -1;
        if (lo == hi) return static_cast<long>(lo);
        const size_t mid = (lo + hi) / 2;
        const long left = descend(2 * node, lo, mid, from, bound);
        if (left >= 0) return left;
        return descend(2 * node + 1, mid + 1, hi, from, bound);
    }

    size_t size_ = 1;
    std::vector<int> tree_;
};

}  // namespace

// Pass i of the exchange sort swaps row i with every later row whose key is smaller
// than the key row i holds at that moment. The rows it touches form a chain: each next
// link is the first later position with a key below the current one. The swaps of a
// pass therefore rotate the rows along the chain: every link takes the row of the link
// before it and position i takes the row of the last link.
std::vector<int> exchange_sort_order(const std::vector<int>& ranks,
                                     const std::function<void()>& pump) {
    const size_t n = ranks.size();
    std::vector<int> order(n);
    for (size_t k = 0; k < n; ++k) order[k] = static_cast<int>(k);
    if (n < 2) return order;
    std::vector<int> rank = ranks;
    MinTree tree(rank);
    std::vector<size_t> chain;
    for (size_t i = 0; i + 1 < n; ++i) {
        chain.assign(1, i);
        int current = rank[i];
        for (long next = tree.first_below(i + 1, current); next >= 0;
             next = tree.first_below(static_cast<size_t>(next) + 1, current)) {
            chain.push_back(static_cast<size_t>(next));
            current = rank[static_cast<size_t>(next)];
        }
        if (chain.size() > 1) {
            const int last_rank = rank[chain.back()];
            const int last_row = order[chain.back()];
            for (size_t k = chain.size() - 1; k >= 1; --k) {
                rank[chain[k]] = rank[chain[k - 1]];
                order[chain[k]] = order[chain[k - 1]];
                tree.set(chain[k], rank[chain[k]]);
            }
            rank[i] = last_rank;
            order[i] = last_row;
            tree.set(i, last_rank);
        }
        if (pump && (i & 4095) == 4095) pump();
    }
    return order;
}

}  // namespace velmora
