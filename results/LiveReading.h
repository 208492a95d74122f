// A class's reading kept up to date while the test is still being taken: each refresh reads
// only what the reports gained since the last, from where each file settled. It never writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "ReportReader.h"

namespace studtest::results {

class LiveReading {
public:
    enum class Change {
        None,      // nothing new
        Appended,  // records added at the end, indices kept; the problems may have changed
        Reset,     // a report shrank or was replaced (cut back after a crash): read anew
    };

    explicit LiveReading(std::vector<std::filesystem::path> inputs);

    // Finds new reports and reads what every report gained. Problems found after a file's
    // settled place (a torn last record, trailing lines) are provisional: they go, and come
    // back if they still stand, at the next refresh.
    Change refresh();

    const Reading& reading() const { return reading_; }
    // Hands the reading over whole, so that the class is not held twice; it must be given
    // back (a copy of it) before the next refresh.
    Reading release();
    void restore(Reading reading);
    bool released() const { return lent_; }

private:
    struct Tracked {
        std::filesystem::path path;
        FilePosition settled;
        std::uint64_t size = 0;
        bool fresh = true;  // not read yet
    };

    std::vector<std::filesystem::path> inputs_;
    void readGrown(const std::vector<bool>& grown);

    std::vector<Tracked> files_;  // in the order of reading_.sources
    Reading reading_;
    bool lent_ = false;
};

}  // namespace studtest::results
