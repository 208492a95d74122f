#include "ReportFile.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "ReportIndex.h"
#include "Rollback.h"

namespace studtest::report {

namespace {

ReportFile::CallObserver observer = nullptr;

std::string_view lastTwo(std::string_view bytes)
{
    return bytes.substr(bytes.size() < 2 ? 0 : bytes.size() - 2);
}

}  // namespace

void ReportFile::setCallObserver(CallObserver callObserver)
{
    observer = callObserver;
}

int ReportFile::beforeCall(std::string_view call, std::string_view path)
{
    return observer ? observer(call, path) : 0;
}

EInOutError::EInOutError(int code) : std::runtime_error(messageFor(code)), code_(code) {}

std::string EInOutError::messageFor(int code)
{
    using namespace WindowsError;
    switch (code) {
    case FileNotFound:
        return "File not found";
    case PathNotFound:
        return "Invalid filename";
    case TooManyOpenFiles:
        return "Too many open files";
    case AccessDenied:
        return "File access denied";
    case ReadBeyondEndOfFile:
        return "Read beyond end of file";
    case RuntimeDiskFull:
        return "Disk full";
    case InvalidNumericInput:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

ReportFile::~ReportFile()
{
    // Only a program that ends inside a record gets here with the file open; that
    // record must not stay behind.
    discard();
}

void ReportFile::bind()
{
    discard();
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    folder_ = "Reports";
    path_ = folder_ + separator + "Report.rtf";
    notePath_ = folder_ + separator + rollback::noteName(writer());
    indexPath_ = folder_ + separator + std::string(index::indexName);
    started_.reset();
}

void ReportFile::open()
{
    if (!bound())
        throw EInOutError(WindowsError::FileNotOpen);

    makeFolder();
    // A record that was begun and never closed is dropped, not finished by the next one.
    discard();
    openLocked();
    obeyFoundNote();

    // Where no note can be made (a folder that lets students only append to the report, a
    // full disk, a stranger's file in the note's place in a folder with the sticky bit),
    // the record is written as before: cut back on every failure the program sees.
    const std::optional<std::string> before = readBefore(lengthAtOpen_);
    noted_ = before &&
             writeNote(rollback::note({lengthAtOpen_, writer(), rollback::checkOfBytesBefore(*before), origin()})) == 0;

    const bool lineStart = before && rollback::needsLineStart(lengthAtOpen_, lastTwo(*before));
    if (lineStart)
        put(lineEnd);
    recordStart_ = lengthAtOpen_ + (lineStart ? lineEnd.size() : 0);
    recordLength_ = 0;
    recordCheck_ = index::Check().value();
}

void ReportFile::obeyFoundNote()
{
    const FoundNote found = findNote();
    switch (found.kind) {
    case NoteKind::None:
        return;
    case NoteKind::Unreadable:
        // It may stand for a torn record; writing behind that as if there were no note
        // would glue the two.
        abandonOpen(found.error);
    case NoteKind::Stranger:
        // Never obeyed, never a reason to refuse: cleared away where the folder allows it,
        // so that this record's note can be made in its place.
        (void)removeNote();
        return;
    case NoteKind::Own:
        break;
    }

    // Obeyed only where its writer is gone, the report still holds, before the note's length,
    // the bytes it held then, and behind it too little for a whole record. What cannot be
    // read is not cut. A note of a writer that may still be writing is left to it.
    const std::optional<rollback::Note> note = rollback::parseNote(found.bytes);
    if (note && !noteWriterGone(*note))
        return;
    const std::optional<std::string> before =
        note && note->length < lengthAtOpen_ ? readBefore(note->length) : std::nullopt;
    if (note && before && note->writer == writer() && rollback::checkOfBytesBefore(*before) == note->before) {
        const std::optional<std::uint64_t> lineEnds =
            lineEndsFrom(note->length, rollback::lineEndsWorthCounting());
        if (lineEnds && rollback::onlyPartOfARecord(
                            *lineEnds, rollback::needsLineStart(note->length, lastTwo(*before)))) {
            // Until the cut is on disk the note stays, so a failed cut is tried again next time.
            if (const int error = cutTo(note->length))
                abandonOpen(error);
            lengthAtOpen_ = note->length;
        }
    }
    // Served, torn (its record never began) or stale (whole records lie behind it): it goes
    // before this record's note is made in its place, and the sync of that note's name
    // makes the removal last too.
    (void)removeNote();
}

bool ReportFile::noteWriterGone(const rollback::Note& note) const
{
    const bool runsHere = note.origin && mayStillRun(*note.origin);
    const auto me = origin();
    const bool ofThisBoot = note.origin && me && note.origin->host == me->host && note.origin->boot == me->boot;
    // This process's own note, from a record of its that failed, is of no record under way.
    if (ofThisBoot && note.origin->process == me->process)
        return true;
    // Without a lock that keeps out every writer, only a process of this computer that has
    // ended is known to be gone.
    if (!exclusive())
        return ofThisBoot && !runsHere;
    // The lock of a disk of this computer proves it. The share's lock proves it too, unless
    // the note's process runs here still: its lock was taken from it as stale.
    return shareLock_.empty() || !(ofThisBoot && runsHere);
}

std::optional<std::uint64_t> ReportFile::lineEndsFrom(std::uint64_t offset, std::uint64_t enough)
{
    std::array<char, 4096> chunk{};
    std::uint64_t count = 0;
    bool afterCr = false;
    for (std::uint64_t at = offset; at < lengthAtOpen_ && count < enough;) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), lengthAtOpen_ - at));
        std::size_t got = 0;
        if (readAt(at, chunk.data(), wanted, got) != 0 || got == 0)
            return std::nullopt;
        for (std::size_t i = 0; i < got; ++i) {
            count += afterCr && chunk[i] == '\n';
            afterCr = chunk[i] == '\r';
        }
        at += got;
    }
    return count;
}

std::optional<std::string> ReportFile::readBefore(std::uint64_t size)
{
    const std::uint64_t from = size < rollback::bytesBefore ? 0 : size - rollback::bytesBefore;
    std::string bytes(static_cast<std::size_t>(size - from), '\0');
    std::size_t got = 0;
    if (readAt(from, bytes.data(), bytes.size(), got) != 0 || got != bytes.size())
        return std::nullopt;
    return bytes;
}

void ReportFile::writeLine(std::initializer_list<std::string_view> parts)
{
    if (!isOpen())
        throw EInOutError(WindowsError::FileNotOpen);
    index::Check check;
    check.resume(recordCheck_);
    for (std::string_view part : parts) {
        put(part);
        check.add(part);
        recordLength_ += part.size();
    }
    put(lineEnd);
    check.add(lineEnd);
    recordLength_ += lineEnd.size();
    recordCheck_ = check.value();
    raisePendingError();
}

void ReportFile::close()
{
    if (!isOpen())
        throw EInOutError(WindowsError::FileNotOpen);
    flush();
    raisePendingError();
    // The record is not done until it is on disk; only then may the note go.
    if (const int error = syncFile())
        fail(codeFor(error));
    // What cannot be shown to stand where it was put is not cut either: the bytes there may
    // be another writer's. The note stays, and the next writer under the lock judges by it.
    if (const int error = checkPlaced()) {
        noted_ = false;
        release();
        throw EInOutError(codeFor(error));
    }
    // Only a record on disk gets its line, and still under the lock, so that lines of one
    // report never interleave.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    appendToIndex(
        index::line({recordStart_, recordLength_, recordCheck_, started_, now.count(), computerName()}));
    // A note that stays, or comes back after a power cut, finds a whole record behind it
    // and is never obeyed: its removal neither fails the record nor needs a sync.
    if (noted_)
        (void)removeNote();
    release();
}

void ReportFile::fail(int code)
{
    discard();
    throw EInOutError(code);
}

void ReportFile::discard()
{
    if (!isOpen())
        return;
    // Should the cut fail, the note stays and the next open cuts; the error the student
    // must see is still the one that brought us here.
    const int cut = sent_ ? cutTo(lengthAtOpen_) : 0;
    if (cut == 0 && noted_)
        (void)removeNote();
    release();
}

void ReportFile::abandonOpen(int error)
{
    release();
    throw EInOutError(codeFor(error));
}

void ReportFile::put(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bufferSize - buffered_, bytes.size());
        bytes.copy(buffer_.data() + buffered_, taken);
        buffered_ += taken;
        bytes.remove_prefix(taken);
        if (buffered_ == bufferSize)
            flush();
    }
}

void ReportFile::flush()
{
    // After the first failure nothing more goes out; the line that saw it raises.
    if (pendingError_ == 0 && buffered_ > 0) {
        sent_ = true;
        pendingError_ = send(std::string_view(buffer_.data(), buffered_));
    }
    buffered_ = 0;
}

void ReportFile::raisePendingError()
{
    if (pendingError_ != 0)
        fail(codeFor(pendingError_));
}

void ReportFile::release()
{
    closeFile();
    fd_ = -1;
    folderFd_ = -1;
    buffered_ = 0;
    pendingError_ = 0;
    noted_ = false;
    sent_ = false;
    sentBytes_ = 0;
    onShare_ = false;
    shareLock_.clear();
}

}  // namespace studtest::report
