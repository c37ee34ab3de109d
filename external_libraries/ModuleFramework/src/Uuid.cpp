/*
 * Converts UUIDs between 16 bytes and 36-character hyphenated lowercase hex text. It generates
 * random version-4 UUID texts from one process-wide Mersenne Twister, seeded on first use under
 * its mutex. It also hands out counting ids that cycle through a closed range.
 */
#include <tq/Uuid.h>

#include <atomic>
#include <random>
#include <stdexcept>

namespace tq {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Any non-hex character ends the parse with a plain std::exception.
    throw std::exception();
}

// Hyphens after bytes 3, 5, 7 and 9 give the 8-4-4-4-12 groups of the text form.
bool separatorFollows(std::size_t byte) { return byte == 3 || byte == 5 || byte == 7 || byte == 9; }

// Process-wide generator state; every access is under `mutex`.
struct RandomSource {
    qev::Mutex mutex;
    std::random_device device QEV_GUARDED_BY(mutex){"default"};
    std::mt19937 generator QEV_GUARDED_BY(mutex);
    std::uniform_int_distribution<int> distribution QEV_GUARDED_BY(mutex){0, 255};
    std::atomic<bool> initialized{false};
};

RandomSource& randomSource() {
    static RandomSource source;
    return source;
}

}  // namespace

std::string convertToString(const Uuid& uuid) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // The high nibble comes first, so 0x3e gives '3' and then 'e'.
        text.push_back(digits[uuid[i] >> 4]);
        text.push_back(digits[uuid[i] & 0xF]);
        if (separatorFollows(i)) {
            text.push_back('-');
        }
    }
    return text;
}

Uuid convertToUuid(const std::string& text) {
    if (text.size() != 36) {
        throw std::runtime_error("UUID string to short/long!");
    }
    Uuid uuid{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        uuid[i] = static_cast<std::uint8_t>(hexValue(text[pos]) << 4 | hexValue(text[pos + 1]));
        // After bytes 3, 5, 7 and 9, the separator character is stepped over without being read.
        pos += separatorFollows(i) ? 3 : 2;
    }
    return uuid;
}

std::string UuidGenerator::generateUuid() {
    RandomSource& source = randomSource();
    qev::MutexLock lock(source.mutex);
    // exchange lets only the first call seed, with eight random_device draws filling the
    // generator's state.
    if (!source.initialized.exchange(true)) {
        // One 32-bit draw would give only 2^32 distinct sequences; seed the whole state.
        std::seed_seq seed{source.device(), source.device(), source.device(), source.device(),
                           source.device(), source.device(), source.device(), source.device()};
        source.generator.seed(seed);
        source.distribution.reset();
    }
    Uuid bytes{};
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(source.distribution(source.generator));
    }
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10. The text therefore
    // shows '4' at the start of its third group and 8, 9, a or b at the start of its fourth.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return convertToString(bytes);
}

UniqueIdGenerator::UniqueIdGenerator() : UniqueIdGenerator(0, 0xFFFFFFFFu) {}

UniqueIdGenerator::UniqueIdGenerator(unsigned int min, unsigned int max) : min_(min), max_(max), next_(min) {}

unsigned int UniqueIdGenerator::createUniqueId() {
    qev::MutexLock lock(mutex_);
    // Hands out min through max inclusive and then starts over, so (1, 3) gives 1, 2, 3, 1. max_
    // is returned without incrementing next_, so next_ never passes it and cannot overflow at
    // 0xFFFFFFFF.
    if (next_ < max_) {
        return next_++;
    }
    next_ = min_;
    return max_;
}

void UniqueIdGenerator::setMinValue(unsigned int min) {
    min_ = min;
    qev::MutexLock lock(mutex_);
    next_ = min;
}

void UniqueIdGenerator::setMaxValue(unsigned int max) { max_ = max; }

}  // namespace tq
