// The pairs to review on many simulated classes whose wrong answers depend on ability: how
// many honest pairs are listed per 100 classes, and how often each planted way of copying is
// found. Too many classes for a test; the test runs a hundred of each.
//
//   pairs_bench [classes]   (2000 of each size unless told)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/PairModel.h"

using namespace studtest::testing::pairs;
namespace results = studtest::results;

int main(int argc, char** argv)
{
    const int classes = argc > 1 ? std::atoi(argv[1]) : 2000;
    struct Size {
        const char* name;
        int students, groups;
    };
    const Size sizes[] = {{"classes of 30", 30, 1}, {"classes of 300 in four groups", 300, 4}};
    for (const bool flat : {false, true}) {
        std::mt19937 random(flat ? 20261225 : 20270105);
        for (const Size& size : sizes) {
            const auto start = std::chrono::steady_clock::now();
            int falsePairs = 0, classesWithOne = 0, rarest = 0;
            int found[std::size(plantedKinds)] = {};
            for (int run = 0; run < classes; ++run) {
                AbilityModel model(random, flat);
                const auto honest = honestClass(model, size.students, size.groups);
                const results::Checked checked =
                    results::check(oneSource(), honest, {}, results::AttemptChoice::First);
                int listed = 0;
                for (const results::Problem& p : checked.problems)
                    if (p.kind == results::ProblemKind::ToReview) {
                        ++listed;
                        // Said to be rarer than once in 1000 classes: as rare as that must be.
                        rarest += p.detail.find("реже, чем раз в 1000 классов") != std::string::npos;
                    }
                falsePairs += listed;
                classesWithOne += listed > 0;
                for (std::size_t k = 0; k < std::size(plantedKinds); ++k)
                    found[k] +=
                        plantedFound(honest, size.groups, plantedPair(model, random, plantedKinds[k]));
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%s, %d of them, %s (%.1f s):\n", size.name, classes,
                        flat ? "no wrong answer depending on ability" : "the wrong answer chosen by ability",
                        seconds);
            std::printf("  honest pairs listed: %d, %.2f per 100 classes (in %d classes)\n", falsePairs,
                        100.0 * falsePairs / classes, classesWithOne);
            std::printf("  of them said to be rarer than once in 1000 classes: %d\n", rarest);
            for (std::size_t k = 0; k < std::size(plantedKinds); ++k)
                std::printf("  planted, %s: found in %.1f%%\n", plantedName(plantedKinds[k]),
                            100.0 * found[k] / classes);
        }
    }
}
