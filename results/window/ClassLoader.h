// Reads a class's reports off the user-interface thread and keeps the reading up to date: each
// load of the same inputs reads only what the reports gained, then the whole is checked and
// summed up. A request that a newer one overtook is not finished.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "results/ClassResults.h"

namespace studtest::results::window {

// A path the teacher typed or chose, as the file system names it, and back.
std::filesystem::path pathOf(const QString& path);
QString qtPath(const std::filesystem::path& path);

class ClassLoader {
public:
    struct Loaded {
        std::shared_ptr<const ClassResults> results;
        QStringList watched;  // the folders and files whose change may change the results
        // Some of them lie on a file system whose changes made elsewhere (another computer
        // writing to a share) the system does not report: they must be looked at in turn.
        bool remote = false;
        // What the caller's preparation made of the results on the reading's thread, to be
        // run on the thread of `context`, step by step; empty without one.
        std::vector<std::function<void()>> show;
    };
    // Run on the reading's thread with each new results: what the window makes of them there
    // (its tables), and the steps that then show it.
    using Prepare = std::function<std::vector<std::function<void()>>(std::shared_ptr<const ClassResults>)>;
    // Called on the thread of `context` once a request is done.
    ClassLoader(QObject* context, std::function<void(Loaded)> loaded);
    ~ClassLoader();
    ClassLoader(const ClassLoader&) = delete;
    ClassLoader& operator=(const ClassLoader&) = delete;

    // What a load of the same inputs reads: what the reports gained since, or every file
    // again from its start, as for other inputs; a check reads what they gained and hands on
    // nothing when that is nothing.
    enum class Read : std::uint8_t { Gained, Whole, Check };
    void load(std::vector<std::filesystem::path> inputs, AttemptChoice choice, Read read = Read::Gained,
              Prepare prepare = {}, std::optional<ClassList> list = std::nullopt);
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
