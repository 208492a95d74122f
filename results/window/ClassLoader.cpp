#include "ClassLoader.h"

#include <QFile>
#include <QMetaObject>

#ifdef __GLIBC__
#include <malloc.h>
#endif


#include <optional>
#include <set>
#include <system_error>

#include "report/ReportFile.h"
#include "results/LiveReading.h"

namespace studtest::results::window {

namespace fs = std::filesystem;

fs::path pathOf(const QString& path)
{
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString qtPath(const fs::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

namespace {

// Whether the system reports every change of the folder, whoever makes it: so on a disk of
// this computer; a share (NFS, SMB, a FUSE mount) reports only what this computer changes.
bool changesReported(const fs::path& folder)
{
    return report::onLocalDisk(folder.string());
}

struct Watched {
    QStringList paths;
    bool remote = false;  // as in Loaded
};

// Watched: every folder the search goes through (where a new PC's folder or a first report
// appears), never through a link, and each report with its Reports/ and the folder above.
Watched watchedFor(const std::vector<fs::path>& inputs, const Reading& reading)
{
    std::set<fs::path> folders, files;
    for (const fs::path& input : inputs) {
        std::error_code error;
        if (!fs::is_directory(input, error))
            continue;
        folders.insert(input);
        for (fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                folders.insert(it->path());
    }
    for (const Source& source : reading.sources) {
        const fs::path file(source.file);
        files.insert(file);
        folders.insert(file.parent_path());
        folders.insert(file.parent_path().parent_path());
    }
    Watched watched;
    for (const fs::path& folder : folders) {
        if (folder.empty())
            continue;
        watched.paths << qtPath(folder);
        watched.remote = watched.remote || !changesReported(folder);
    }
    for (const fs::path& file : files)
        watched.paths << qtPath(file);
    return watched;
}

// What the reading and checking freed, on their threads' own heaps, goes back to the system
// before the next step takes more: a class of a hundred thousand records frees tens of MiB.
void handBackFreed()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace

struct ClassLoader::Live {
    std::vector<fs::path> inputs;
    std::optional<LiveReading> reading;
    std::shared_ptr<const ClassResults> results;  // the last, which holds the reading
};

ClassLoader::ClassLoader(QObject* context, std::function<void(Loaded)> loaded)
    : context_(context), loaded_(std::move(loaded)), live_(std::make_shared<Live>())
{
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

ClassLoader::~ClassLoader()
{
    ++*generation_;
    thread_.quit();
    thread_.wait();
}

void ClassLoader::load(std::vector<fs::path> inputs, AttemptChoice choice, Read read, Prepare prepare,
                       std::optional<ClassList> list)
{
    const int generation = ++*generation_;
    ++pending_;
    auto stale = [counter = generation_, generation] { return counter->load() != generation; };
    QMetaObject::invokeMethod(
        worker_, [this, inputs = std::move(inputs), choice, read, stale, prepare = std::move(prepare), live = live_,
                  context = context_, list = std::move(list)] {
            Loaded loaded;
            if (!stale()) {
                if (read == Read::Whole || !live->reading || live->inputs != inputs) {
                    live->inputs = inputs;
                    live->reading.emplace(inputs);
                    live->results.reset();
                }
                // The results hold the reading; a refresh needs its own copy back.
                if (live->reading->released())
                    live->reading->restore(live->results->reading);
                const LiveReading::Change change = live->reading->refresh();
                if (!stale() && (read != Read::Check || change != LiveReading::Change::None)) {
                    Watched watched = watchedFor(inputs, live->reading->reading());
                    loaded.watched = std::move(watched.paths);
                    loaded.remote = watched.remote;
                    live->results = loaded.results =
                        std::make_shared<const ClassResults>(evaluate(live->reading->release(), choice, list));
                    handBackFreed();
                    // Overtaken meanwhile: the newer request shows the class, made for it.
                    if (prepare && stale())
                        loaded.results.reset();
                    else if (prepare)
                        loaded.show = prepare(loaded.results);
                    handBackFreed();
                }
            }
            QMetaObject::invokeMethod(context, [this, loaded = std::move(loaded)]() mutable {
                --pending_;
                if (loaded.results)
                    loaded_(std::move(loaded));
            });
        });
}

}  // namespace studtest::results::window
