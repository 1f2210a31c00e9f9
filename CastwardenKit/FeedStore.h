// The JSON store of the tracked-app library, bulk feed-list parsing and app-name inference.
#pragma once

#include "CastwardenKit/support/FileStamp.h"
#include "CastwardenKit/support/URL.h"
#include "CastwardenKit/TrackedApp.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace CastwardenKit::FeedStore {

// The store's location as a file URL (use `.path()` for the file-system path):
// $XDG_DATA_HOME/Castwarden/feeds.json when XDG_DATA_HOME is set and absolute, else
// $HOME/.local/share/Castwarden/feeds.json (~/Library/Application Support/Castwarden/feeds.json on
// macOS). The separate command-line tool reads the same file. Creates nothing on disk.
URL defaultFileURL();

// The library stored at `url`, in file order. Never throws and never returns an empty list: a missing,
// unreadable, undecodable or empty store gives the famous-feeds catalogue. A store file that exists,
// is not empty and cannot be decoded, or a folder in the store's place, is first renamed to
// "feeds.json.corrupt-YYYYMMDD-HHMMSS" (local time) in the same folder, so the next save neither
// destroys it nor fails on it. Behind a symbolic link, the file the link leads to is copied under that
// name beside it instead, and the link and the file stay for the next save.
std::vector<TrackedApp> load(const URL& url);
struct LoadResult {
    std::vector<TrackedApp> apps;
    // Where this load kept an unusable store aside; none when nothing was moved.
    std::optional<std::string> keptAsidePath;
    // The store held no apps (it was missing, empty, unusable or an empty list) and `apps` is the
    // catalogue shown in their place: the reader's own, so what the store held, the base a later save
    // measures its changes from, is nothing.
    bool storeHeldNothing = false;
    // The store file as it was just before it was read.
    FileStamp file;
};
// `load`, also saying where the unusable store went, so that the user can be told.
LoadResult loadReporting(const URL& url);
// The same library as `load`, for readers that must leave the store untouched (the automation
// actions): an unusable store also gives the catalogue, but stays where it is.
std::vector<TrackedApp> read(const URL& url);

// The library in the store as it stands now, for a writer that must take in what another one saved
// since it last looked. `apps` is none when no usable library is there (missing, empty or unusable
// file); an empty list is a library. An unusable store is kept aside as `load` does, unless
// `keepUnusableAside` is false.
struct StoredLibrary {
    std::optional<std::vector<TrackedApp>> apps;
    std::optional<std::string> keptAsidePath;
};
StoredLibrary readStored(const URL& url, bool keepUnusableAside = true);

// Removes the temporary files that saves of this store which never finished left beside it
// (".feeds.json.tmp-" and eight hexadecimal digits): only this user's regular files last modified
// before `before`, so a save running in another program right now keeps its file. Returns the
// paths removed. Never throws.
std::vector<std::string> removeInterruptedSaves(const URL& url, std::filesystem::file_time_type before);

// Writes the whole library to `url`, creating missing folders. The file is replaced atomically
// (temporary file in the same folder, fsync, rename), so readers see the old or the new file, never a
// part; on failure the old file is intact and std::system_error or std::filesystem::filesystem_error
// is thrown. A store that is a symbolic link stays one: the file it leads to is replaced, in that
// file's folder; a link that leads to nothing is an error naming both.
void save(const std::vector<TrackedApp>& apps, const URL& url);

// Libraries of ours that were the store for an instant: a save that finds, just after its file took
// the store's place, that another save got in first takes its file out again (see saveMerging).
// Another writer may have read one of them in that instant and save on top of it later, lacking what
// it lacked without having removed it, and holding what it held of an app we have changed since.
// Held as the entries all of them held and the entries any of them held, so it grows no further
// than the library and the versions of its apps that were exposed.
class ExposedLibraries {
public:
    bool empty() const { return m_count == 0; }
    // How many libraries were taken in.
    std::size_t count() const { return m_count; }
    // Takes in one more library that was the store for an instant.
    void add(const std::vector<TrackedApp>& library);
    // What a writer that saved `theirs` surely started from, if it may have started from `library`
    // or from any of the exposed libraries, in the order of `library`: its entries that all of them
    // held, and, for the others, the version `theirs` holds where it is one an exposed library held
    // (so not a change of theirs). All of `library` when none was exposed.
    std::vector<TrackedApp> baseOf(const std::vector<TrackedApp>& library,
                                   const std::vector<TrackedApp>& theirs) const;

private:
    std::unordered_set<TrackedApp> m_common;
    std::unordered_set<TrackedApp> m_held;
    std::size_t m_count = 0;
};

// What a merging save left behind.
struct MergedSave {
    // The library now in the store: ours, with what other programs saved meanwhile taken in.
    std::vector<TrackedApp> apps;
    // Where the versions of other programs that changed the same apps as ours were kept, beside the store.
    std::vector<std::string> conflictCopies;
    // Where an unusable store was kept aside; none when nothing was.
    std::optional<std::string> keptAsidePath;
};

// Thrown by saveMerging when it fails once it has begun to replace the store: other saves kept
// overtaking it, or a write failed. Another writer may have read one of our files in the instant it
// was the store and saved on top of it, so what this save took in from the others may now be held
// nowhere else: the caller keeps `merged` as its edit of `seen`, and saves it again later.
class SaveInterrupted : public std::runtime_error {
public:
    SaveInterrupted(const std::string& what, std::vector<TrackedApp> merged, std::vector<TrackedApp> seen)
        : std::runtime_error(what), merged(std::move(merged)), seen(std::move(seen)) {}
    // The library saved, with every other save this one saw taken in.
    std::vector<TrackedApp> merged;
    // The store as this save last saw it (empty when there was none).
    std::vector<TrackedApp> seen;
};

// A seam for tests of racing writers. `beforeReplace` runs in every round (1 first) at the worst
// moment for another save to land: after the library is written to its temporary file and the store
// last looked at, just before the exchange (without an exchange, just before that last look);
// `afterExchange` runs in the instant the exchanged file is the store, before the file displaced is
// looked at; `afterPutBack` runs once a displaced file is back in the store's place, before it or
// the store is read; `duringPause` runs in place of each pause (1 first) made for a store that is
// being written in place, before it is read again; `withoutExchange` saves as on a file system that
// cannot exchange two names.
struct SaveTestSeam {
    std::function<void(int attempt)> beforeReplace;
    std::function<void(int attempt)> afterExchange;
    std::function<void(int attempt)> afterPutBack;
    std::function<void(int pause)> duringPause;
    bool withoutExchange = false;
};

// Saves `ours`, an edit of `base` (the library as the caller last read or wrote it: nothing when the
// store held none), without losing anything another program saved meanwhile, even while this save
// runs: what the store holds is merged in (LibraryMerge), and the new file takes the store's place by
// an exchange of the two names, after which the file displaced is checked to be the one merged; if
// another save got in first, it is put back at once, merged too, and the exchange repeated, a bounded
// number of times. A store found empty or undecodable that is not as `baseFile` saw it (the file
// `base` was read from, when the caller knows it and the file held no library) is taken for one that
// another program is writing in place: it is read again after a short pause, and again within a
// bound of a few seconds, before it is replaced or kept aside; one still changing at the end of that
// bound is left to its writer, and the save throws as `save` does. The libraries this save leaves as the
// store for an instant are added to `exposed`, also when it throws: a writer that read one may save
// on top of it after this save has returned, so the caller keeps them for its later merges of the
// store. What another save lacks of any library in `exposed` is not taken as removed. Where both
// changed the same apps the other version is kept beside the store. Throws as `save` does until it
// first tries to replace the store, and SaveInterrupted from then on, also when other saves keep
// overtaking this one (versions only this save held are then kept aside and named).
MergedSave saveMerging(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                       const URL& url, ExposedLibraries& exposed,
                       const std::optional<FileStamp>& baseFile = std::nullopt,
                       const SaveTestSeam& seam = {});

// One new entry (fresh random id) per usable line of a pasted list: "Name | URL", "• Name: URL",
// a bare URL, ... Blank lines, "#" comments and lines without an http(s) URL with a host are skipped.
// Never throws.
std::vector<TrackedApp> parseBulkInput(std::string_view text, FeedCategory category,
                                       const std::string& company);
// How many entries `parseBulkInput` makes of the text, without making them.
std::size_t countBulkInput(std::string_view text);

// A readable display name made from a feed URL's file name, folder or host; at worst "App Feed".
std::string inferAppName(const URL& url);

} // namespace CastwardenKit::FeedStore
