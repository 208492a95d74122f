// Reads a class's reports off the user-interface thread and keeps the reading up to date: each
// load of the same inputs reads only what the reports gained, then the whole is checked and
// summed up. A request that a newer one overtook is not finished.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "results/ClassResults.h"

namespace studtest::results::window {

class ClassLoader {
public:
    struct Loaded {
        std::shared_ptr<const ClassResults> results;
        QStringList watched;  // the folders and files whose change may change the results
    };
    // Called on the thread of `context` once a request is done.
    ClassLoader(QObject* context, std::function<void(Loaded)> loaded);
    ~ClassLoader();
    ClassLoader(const ClassLoader&) = delete;
    ClassLoader& operator=(const ClassLoader&) = delete;

    // `anew` reads every file again from its start, as for other inputs.
    void load(std::vector<std::filesystem::path> inputs, AttemptChoice choice, bool anew = false);
    bool busy() const { return pending_ > 0; }

private:
    struct Live;

    QObject* context_;
    std::function<void(Loaded)> loaded_;
    QThread thread_;
    QObject* worker_ = nullptr;   // lives in thread_
    std::shared_ptr<Live> live_;  // used only in thread_
    std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
    int pending_ = 0;
};

}  // namespace studtest::results::window
