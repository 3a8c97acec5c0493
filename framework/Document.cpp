/*
 * Ties the running world to the file it came from and tells what writing that world over a given
 * path would lose. Opening and saving both reset the document, then note the path, its resolved
 * form and a stamp of the file as it is on disk at that moment. A later question about a save
 * stamps the target afresh and compares it with that record. So both calls belong after the file
 * was read or written: a stamp taken earlier would make the next save report a change.
 */
#include "framework/Document.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace {

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a slash has nothing after it, so the whole path is shown instead of an
    // empty name.
    return name.empty() ? path : name;
}

// The path with links, "." and ".." resolved; empty when there is no such
// file.
std::string realPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it is released with free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string elements(int n) {
    return std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace

FileStamp FileStamp::Of(const std::string& path) {
    FileStamp s;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return s;
    }
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

bool FileStamp::SameFile(const FileStamp& other) const {
    // Both must exist: two stamps of missing files are not the same file.
    return exists && other.exists && device == other.device && inode == other.inode;
}

bool FileStamp::Unchanged(const FileStamp& other) const {
    return SameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
}

void SceneDocument::Builtin() {
    const int generation = m_generation + 1;
    *this = SceneDocument();
    // The reset puts the count back to 0, so it is carried over by hand.
    m_generation = generation;
}

void SceneDocument::Opened(const std::string& path, const FileWorld& world) {
    Builtin();
    m_path = path;
    m_realPath = realPath(path);
    m_stamp = FileStamp::Of(path);
    m_read = world.read;
    m_decimalFloats = world.decimalFloats;
}

void SceneDocument::Saved(const std::string& path, int leftOutNow) {
    const bool decimal = m_decimalFloats;
    Builtin();
    m_path = path;
    m_realPath = realPath(path);
    m_stamp = FileStamp::Of(path);
    m_leftOutBase = leftOutNow;
    m_decimalFloats = decimal;
}

SaveRisk SceneDocument::RiskOfSaving(const std::string& target, const FileWorld& now) const {
    SaveRisk risk;
    const FileStamp there = FileStamp::Of(target);
    if (!there.exists || !there.regular) {
        return risk;
    }
    const std::string name = fileName(target);
    // The document's own file: the same file, or one put at its path since
    // (an editor that saves by renaming a new file over the old one).
    const bool own =
        HasFile() && (there.SameFile(m_stamp) || (!m_realPath.empty() && realPath(target) == m_realPath));
    if (!own) {
        risk.kind = SaveRisk::OtherFile;
        risk.what = name + " holds another world than the running one, which would replace it.";
    } else if (m_read == ReadState::Failed) {
        risk.kind = SaveRisk::Unread;
        risk.what = name + " could not be read: the running world would replace all of its text.";
    } else if (now.leftOut > m_leftOutBase) {
        risk.kind = SaveRisk::InPart;
        // With 3 left out at the last save and 5 now, 2 elements are lost.
        const int lost = now.leftOut - m_leftOutBase;
        risk.what = elements(lost) + " of " + name + (lost == 1 ? " is" : " are") +
                    " not in the running world (see the lines above) and would be lost.";
    } else if (!there.Unchanged(m_stamp)) {
        risk.kind = SaveRisk::ChangedOnDisk;
        risk.what = name +
                    " changed on disk after the running world was read from it or saved to it: that change " +
                    "would be lost.";
    }
    return risk;
}
