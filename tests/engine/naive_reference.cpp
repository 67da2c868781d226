#include "naive_reference.h"

#include <cmath>

#include "engine/number_text.h"

namespace velmora::naive {

std::vector<int> exchange_sort(const std::vector<std::string>& keys) {
    std::vector<std::string> k = keys;
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    for (size_t i = 0; i + 1 < k.size(); ++i) {
        for (size_t j = i + 1; j < k.size(); ++j) {
            if (k[i] > k[j]) {
                std::swap(k[i], k[j]);
                std::swap(order[i], order[j]);
            }
        }
    }
    return order;
}

ObservedRatios observed_ratios(const RatioInput& in) {
    ObservedRatios result;
    const int n = static_cast<int>(in.session_begin.size()) - 1;
    result.r = RatioMatrix(n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            long count = 0;
            for (int a = in.session_begin[i]; a < in.session_begin[i + 1]; ++a) {
                for (int b = in.session_begin[j]; b < in.session_begin[j + 1]; ++b) {
                    if (in.condition[a] != in.condition[b] || !in.included[a] || !in.included[b])
                        continue;
                    double vb = 0.0;
                    double va = 0.0;
                    try {
                        vb = text_to_float(in.value[b]);
                        va = text_to_float(in.value[a]);
                    } catch (const ConversionError& e) {
                        result.stop = RatioStop{RatioStop::Kind::conversion, e.what()};
                        return result;
                    }
                    if (vb < 0 || va < 0) {
                        result.stop =
                            RatioStop{RatioStop::Kind::negative, in.session_names[vb < 0 ? j : i]};
                        return result;
                    }
                    if (vb > 0 && va > 0) {
                        sum += std::log(vb / va);
                        ++count;
                    } else {
                        result.zero_seen = true;
                    }
                }
            }
            result.r.at(j, i) = count >= 1 ? std::exp(sum / static_cast<double>(count)) : -1.0;
        }
    }
    return result;
}

namespace {

double estimate(const RatioMatrix& m, int p, int q) {
    const int n = m.size();
    double sum = 0.0;
    long count = 0;
    for (int k = 0; k < n; ++k) {
        if (k == p) continue;
        for (int mm = 0; mm < n; ++mm) {
            if (mm == k) continue;
            const double a = m.at(p, mm);
            const double b = m.at(k, mm);
            const double c = m.at(k, q);
            if (a > 0 && b > 0 && c > 0) {
                sum += std::log(c * a / b);
                ++count;
            }
        }
    }
    return count >= 1 ? std::exp(sum / static_cast<double>(count)) : -1.0;
}

}  // namespace

Substitution substitute(const RatioMatrix& r) {
    Substitution result;
    result.s = r;
    const int n = r.size();
    if (!r.any_missing()) return result;
    bool complete = true;
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q <= p; ++q) {
            if (ratio_missing(r.at(p, q))) {
                const double e = estimate(r, p, q);
                if (e < 0) complete = false;
                result.s.at(p, q) = e;
                result.s.at(q, p) = 1.0 / e;
            } else {
                result.s.at(p, q) = r.at(p, q);
                result.s.at(q, p) = r.at(q, p);
            }
        }
    }
    if (!complete) {
        for (int p = 0; p < n; ++p) {
            for (int q = 0; q <= p; ++q) {
                if (!ratio_missing(result.s.at(p, q))) continue;
                const double e = estimate(result.s, p, q);
                result.s.at(p, q) = e;
                result.s.at(q, p) = 1.0 / e;
            }
        }
    }
    result.complete = !result.s.any_missing();
    return result;
}

}  // namespace velmora::naive
