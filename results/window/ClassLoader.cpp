#include "ClassLoader.h"

#include <QFile>
#include <QMetaObject>

#include <optional>
#include <set>
#include <system_error>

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

// Watched: each named folder and the folders just inside it (where a new PC's folder
// appears), and for each report its file, its Reports/ and the folder above.
QStringList watchedFor(const std::vector<fs::path>& inputs, const Reading& reading)
{
    std::set<fs::path> watched;
    for (const fs::path& input : inputs) {
        std::error_code error;
        if (!fs::is_directory(input, error))
            continue;
        watched.insert(input);
        for (fs::directory_iterator it(input, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                watched.insert(it->path());
    }
    for (const Source& source : reading.sources) {
        const fs::path file(source.file);
        watched.insert(file);
        watched.insert(file.parent_path());
        watched.insert(file.parent_path().parent_path());
    }
    QStringList paths;
    for (const fs::path& path : watched)
        if (!path.empty())
            paths << qtPath(path);
    return paths;
}

}  // namespace

struct ClassLoader::Live {
    std::vector<fs::path> inputs;
    std::optional<LiveReading> reading;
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

void ClassLoader::load(std::vector<fs::path> inputs, AttemptChoice choice, Read read)
{
    const int generation = ++*generation_;
    ++pending_;
    auto stale = [counter = generation_, generation] { return counter->load() != generation; };
    QMetaObject::invokeMethod(
        worker_, [this, inputs = std::move(inputs), choice, read, stale, live = live_, context = context_] {
            Loaded loaded;
            if (!stale()) {
                if (read == Read::Whole || !live->reading || live->inputs != inputs) {
                    live->inputs = inputs;
                    live->reading.emplace(inputs);
                }
                live->reading->refresh();
                if (!stale()) {
                    loaded.watched = watchedFor(inputs, live->reading->reading());
                    loaded.results =
                        std::make_shared<const ClassResults>(evaluate(live->reading->reading(), choice));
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
