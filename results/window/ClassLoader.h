// Reads a class's reports off the user-interface thread: a file unchanged since the last read
// (same size and time) is taken from memory, every other file is read again, and the whole
// is checked and summed up. Only the newest request is finished; older ones stop early.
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
    // Both are called on the thread of `context`: progress with the bytes read so far and
    // the bytes to read, loaded once a request is done.
    ClassLoader(QObject* context, std::function<void(qint64 done, qint64 total)> progress,
                std::function<void(Loaded)> loaded);
    ~ClassLoader();
    ClassLoader(const ClassLoader&) = delete;
    ClassLoader& operator=(const ClassLoader&) = delete;

    void load(std::vector<std::filesystem::path> inputs, AttemptChoice choice);
    bool busy() const { return pending_ > 0; }

private:
    struct Cache;

    QObject* context_;
    std::function<void(qint64, qint64)> progress_;
    std::function<void(Loaded)> loaded_;
    QThread thread_;
    QObject* worker_ = nullptr;  // lives in thread_
    std::shared_ptr<Cache> cache_;  // used only in thread_
    std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
    int pending_ = 0;
};

}  // namespace studtest::results::window
