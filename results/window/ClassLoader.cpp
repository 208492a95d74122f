#include "ClassLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>

#include <map>
#include <set>
#include <system_error>

#include "results/ReportReader.h"

namespace studtest::results::window {

namespace fs = std::filesystem;

namespace {

QString qtPath(const fs::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

}  // namespace

struct ClassLoader::Cache {
    struct File {
        std::uintmax_t size = 0;
        fs::file_time_type time{};
        Source source;
        std::vector<Record> records;
        std::vector<Problem> problems;
    };
    std::map<fs::path, File> files;
};

ClassLoader::ClassLoader(QObject* context, std::function<void(qint64, qint64)> progress,
                         std::function<void(Loaded)> loaded)
    : context_(context), progress_(std::move(progress)), loaded_(std::move(loaded)),
      cache_(std::make_shared<Cache>())
{
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

ClassLoader::~ClassLoader()
{
    ++*generation_;  // a read under way stops at its next file
    thread_.quit();
    thread_.wait();
}

void ClassLoader::load(std::vector<fs::path> inputs, AttemptChoice choice)
{
    const int generation = ++*generation_;
    ++pending_;
    auto stale = [counter = generation_, generation] { return counter->load() != generation; };
    QMetaObject::invokeMethod(worker_, [this, inputs = std::move(inputs), choice, stale, cache = cache_,
                                        context = context_] {
        const auto done = [this, context](Loaded loaded) {
            QMetaObject::invokeMethod(context, [this, loaded = std::move(loaded)]() mutable {
                --pending_;
                if (loaded.results)
                    loaded_(std::move(loaded));
            });
        };
        if (stale())
            return done({});
        const FoundReports found = findReports(inputs);

        // What is to be read again, and how many bytes that is.
        struct Wanted {
            fs::path path;
            std::uintmax_t size = 0;
            fs::file_time_type time{};
            bool fresh = false;
        };
        std::vector<Wanted> wanted;
        qint64 total = 0;
        for (const fs::path& file : found.files) {
            Wanted w{file};
            std::error_code error;
            w.size = fs::file_size(file, error);
            w.time = fs::last_write_time(file, error);
            const auto it = cache->files.find(file);
            w.fresh = error || it == cache->files.end() || it->second.size != w.size || it->second.time != w.time;
            if (w.fresh)
                total += static_cast<qint64>(w.size);
            wanted.push_back(std::move(w));
        }

        Reading reading;
        reading.problems = found.problems;
        qint64 read = 0;
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        std::map<fs::path, Cache::File> kept;
        for (Wanted& w : wanted) {
            if (stale())
                return done({});
            Cache::File file;
            if (w.fresh) {
                file.size = w.size;
                file.time = w.time;
                file.source = sourceOf(w.path);
                readReport(w.path, 0, file.records, file.problems);
                read += static_cast<qint64>(w.size);
                if (sinceProgress.elapsed() > 50) {
                    sinceProgress.restart();
                    QMetaObject::invokeMethod(context, [this, read, total] { progress_(read, total); });
                }
            } else {
                file = cache->files.at(w.path);
            }
            const std::size_t source = reading.sources.size();
            const std::size_t first = reading.records.size();
            reading.sources.push_back(file.source);
            for (Record record : file.records) {
                record.source = source;
                reading.records.push_back(std::move(record));
            }
            for (Problem problem : file.problems) {
                problem.source = source;
                if (problem.record != noIndex)
                    problem.record += first;
                if (problem.other != noIndex)
                    problem.other += first;
                reading.problems.push_back(std::move(problem));
            }
            kept.emplace(w.path, std::move(file));
        }
        cache->files = std::move(kept);

        // Watched: each named folder and the folders just inside it (where a new PC's folder
        // appears), and for each report its file, its Reports/ and the folder above.
        std::set<fs::path> watched;
        for (const fs::path& input : inputs) {
            std::error_code error;
            if (fs::is_directory(input, error)) {
                watched.insert(input);
                for (fs::directory_iterator it(input, error), end; !error && it != end; it.increment(error))
                    if (it->is_directory(error) && !it->is_symlink(error))
                        watched.insert(it->path());
            }
        }
        for (const fs::path& file : found.files) {
            watched.insert(file);
            watched.insert(file.parent_path());
            watched.insert(file.parent_path().parent_path());
        }
        Loaded loaded;
        for (const fs::path& path : watched)
            if (!path.empty())
                loaded.watched << qtPath(path);
        loaded.results = std::make_shared<const ClassResults>(evaluate(std::move(reading), choice));
        if (stale())
            return done({});
        QMetaObject::invokeMethod(context, [this, total] { progress_(total, total); });
        done(std::move(loaded));
    });
}

}  // namespace studtest::results::window
