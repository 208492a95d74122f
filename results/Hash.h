// A quick 64-bit hash of bytes and a flat table of indices under such hashes, for finding
// equal records, people and answers among many. It never decides equality: the caller does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "Record.h"

namespace studtest::results {

inline constexpr std::uint64_t hashSeed = 0x9E3779B97F4A7C15ULL;

// Mixes `bytes` and their length into `h`, eight bytes at a time.
inline std::uint64_t hashBytes(std::string_view bytes, std::uint64_t h = hashSeed)
{
    constexpr std::uint64_t multiplier = 0xFF51AFD7ED558CCDULL;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    h = (h ^ left) * multiplier;
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    if (left > 0) {
        // Byte by byte: a copy of a length not known here would be a call.
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < left; ++k)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    return h;
}

// Whether two texts are equal: short ones compared in place, without a call.
inline bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() > 16)
        return std::memcmp(a.data(), b.data(), a.size()) == 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k])
            return false;
    return true;
}

inline std::uint64_t hashNumber(std::uint64_t value, std::uint64_t h)
{
    h = (h ^ value) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 31);
}

// Indices under their hashes: open addressing with linear probing, half full at most, so
// a lookup touches one or two neighbouring slots instead of a node per entry.
class HashIndex {
public:
    explicit HashIndex(std::size_t expected = 0) { rebuild(capacityFor(expected)); }

    // The index under `hash` that `same(index)` accepts, or noIndex.
    template <class Same> std::size_t find(std::uint64_t hash, Same same) const
    {
        const std::uint32_t short_ = shortOf(hash);
        for (std::size_t at = short_ & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.stored == 0)
                return noIndex;
            if (slot.hash == short_ && same(slot.stored - 1))
                return slot.stored - 1;
        }
    }

    // Asks for the slot of `hash` to be fetched into the cache, for a find soon after.
    void prefetch(std::uint64_t hash) const
    {
#if defined(__GNUC__)
        __builtin_prefetch(&slots_[shortOf(hash) & mask_]);
#else
        (void)hash;
#endif
    }

    // Adds `index` under `hash`; an index already there under the same hash stays too.
    void add(std::uint64_t hash, std::size_t index)
    {
        if (index >= 0xFFFFFFFFU)
            throw std::length_error("too many entries");
        if (2 * (used_ + 1) > slots_.size()) {
            std::vector<Slot> old = std::move(slots_);
            rebuild(old.size() * 2);
            for (const Slot& slot : old)
                if (slot.stored != 0)
                    place(slot);
        }
        place({shortOf(hash), static_cast<std::uint32_t>(index + 1)});
        ++used_;
    }

private:
    // Eight bytes a slot, so that more of a large table stays in the cache: 32 bits of the
    // hash place an entry and tell most others from it.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t stored = 0;  // the index + 1; 0 for an empty slot
    };

    static std::uint32_t shortOf(std::uint64_t hash)
    {
        return static_cast<std::uint32_t>(hash ^ hash >> 32);
    }
    static std::size_t capacityFor(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        return capacity;
    }
    void rebuild(std::size_t capacity)
    {
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }
    void place(const Slot& slot)
    {
        std::size_t at = slot.hash & mask_;
        while (slots_[at].stored != 0)
            at = (at + 1) & mask_;
        slots_[at] = slot;
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

// Numbers for texts, from 0 in the order they are first met.
class TextNumbers {
public:
    // The number of `text`, which must outlive this, and whether it is new.
    std::pair<std::size_t, bool> number(std::string_view text)
    {
        const std::uint64_t hash = hashBytes(text);
        const std::size_t found = index_.find(hash, [&](std::size_t i) { return sameText(texts_[i], text); });
        if (found != noIndex)
            return {found, false};
        index_.add(hash, texts_.size());
        texts_.push_back(text);
        return {texts_.size() - 1, true};
    }
    const std::vector<std::string_view>& texts() const { return texts_; }

private:
    HashIndex index_;
    std::vector<std::string_view> texts_;
};

}  // namespace studtest::results
