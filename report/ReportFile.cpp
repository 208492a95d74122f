#include "ReportFile.h"

#include <algorithm>
#include <filesystem>

#include "Rollback.h"

namespace studtest::report {

namespace {

ReportFile::CallObserver observer = nullptr;

}  // namespace

void ReportFile::setCallObserver(CallObserver callObserver)
{
    observer = callObserver;
}

void ReportFile::beforeCall(std::string_view call, std::string_view path)
{
    if (observer)
        observer(call, path);
}

EInOutError::EInOutError(int code) : std::runtime_error(messageFor(code)), code_(code) {}

std::string EInOutError::messageFor(int code)
{
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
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
    notePath_ = folder_ + separator + std::string(rollback::noteName);
}

void ReportFile::open()
{
    if (!bound())
        throw EInOutError(WindowsError::FileNotOpen);

    makeFolder();
    // A record that was begun and never closed is dropped, not finished by the next one.
    discard();
    openLocked();

    // Under the lock, any note left here is from a writer that is gone.
    const std::optional<std::string> found = readNote();
    const std::optional<std::uint64_t> noted = found ? rollback::parseNote(*found) : std::nullopt;
    if (const std::optional<std::uint64_t> length = rollback::cutBackLength(lengthAtOpen_, noted)) {
        // Until the cut is done the old note stays, so a failed cut is tried again next time.
        if (const int error = cutTo(*length))
            abandonOpen(error);
        lengthAtOpen_ = *length;
    }

    // The cut is on disk, so the note found has served. It goes before ours is made: in a
    // shared folder it may belong to another student, and only its owner could rewrite it.
    // One left behind would later cut off the wrong record.
    if (noted) {
        if (const int error = removeNote())
            abandonOpen(error);
    }

    // Where no note can be made (a folder that lets students only append to the report, a
    // full disk, a tiny size limit), the record is written as before: cut back on every
    // failure the program sees, which shows as it always did.
    noted_ = writeNote(rollback::note(lengthAtOpen_)) == 0;

    if (const std::optional<std::string> tail = readTail(lengthAtOpen_);
        tail && rollback::needsLineStart(lengthAtOpen_, *tail))
        put(lineEnd);
}

void ReportFile::writeLine(std::initializer_list<std::string_view> parts)
{
    if (!isOpen())
        throw EInOutError(WindowsError::FileNotOpen);
    for (std::string_view part : parts)
        put(part);
    put(lineEnd);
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
    if (noted_) {
        if (const int error = removeNote())
            fail(codeFor(error));
    }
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
    buffered_ = 0;
    pendingError_ = 0;
    noted_ = false;
    sent_ = false;
}

}  // namespace studtest::report
